// A menu tip of the CLAP module's editor goes without leaving its picture on the menu, on a
// display with a window manager (where it stayed through JUCE's VST3 wrapper).

#include "ClapMenuWindow.h"

using namespace vesk::test;

TEST_F (ClapMenuWindowTest, MenuTipsClearWhenTheyGo) { checkMenuTipsClear (input, open (1100, 420, 0, 0)); }
