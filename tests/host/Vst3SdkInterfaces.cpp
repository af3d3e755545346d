// The VST3 SDK's interface identifiers and FUnknown helpers, compiled once for the test host.

#include <pluginterfaces/base/funknown.cpp>
#include <pluginterfaces/base/coreiids.cpp>
#include <public.sdk/source/vst/vstinitiids.cpp>
