// The base name of the raw file and of the ROMs made from it, which the
// ROM tools put into VHDL identifiers.
#ifndef PIXROM_PIXRAW_NAMES_H_
#define PIXROM_PIXRAW_NAMES_H_

#include <string>

/// The picture's file name without its folder or its extension. Folders
/// end at '/', and on Windows at '\' too, as the ROM tools' do.
std::string picturename(const std::string& path);

/// The name made a VHDL identifier: accented letters made their base
/// letters (a for \u00e1, n for \u00f1), letters and digits kept, every other
/// run of characters one '_', none at either end, a letter in front of a
/// leading digit; "imagen" when nothing is left.
std::string identifier(const std::string& name);

/// The longest base name whose every file down the line fits the 255
/// bytes a file name may take: the longest such file is a colour ROM's
/// green plane of one bit, "rombgreen1b_" + base + ".vhd".
constexpr size_t maxbase = 255 - 16;

#endif  // PIXROM_PIXRAW_NAMES_H_
