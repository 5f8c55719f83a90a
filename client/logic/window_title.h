// The window title shows who the client reports: the last component of the
// user's name, which may be an organisation path.
#pragma once

#include <string>

// The file-name part of a Shift-JIS name as a path splitter sees it: after a
// leading drive letter and colon, after the last '\' or '/' (a '\' that is
// the second byte of a double-byte character does not count), without the
// last '.' and what follows.
std::string TitleNamePart(const std::string& sjisName);
