#pragma once

// The two resource sets compiled into the module. Their tables are generated at build time
// from the drawn panel art, the layout file, the logos and the Barlow font files; every block
// is the file's bytes unchanged, followed by a 0 byte that the size does not count.
//
// A resource name is the source file name with every '-' deleted and every '.' replaced by
// '_' ("ui_layout.json" is ui_layout_json). Lookup by resource name hashes the name (signed
// bytes, h = 31 * h + b) and compares hashes only; an unknown, empty or null name gives
// null and a size of 0.
namespace BinaryData
{
// UI assets: panel images, "ui_layout.json" and the five SVG logos (106 entries).
extern const char* const namedResourceList[];
extern const char* const originalFilenames[];
extern const int namedResourceListSize;

const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);

// The seven Barlow faces.
extern const char* const namedResourceListFonts[];
extern const char* const originalFilenamesFonts[];
extern const int namedResourceListSizeFonts;

const char* getNamedResourceFonts (const char* resourceNameUTF8, int& dataSizeInBytes);
const char* getNamedResourceOriginalFilenameFonts (const char* resourceNameUTF8);
}  // namespace BinaryData
