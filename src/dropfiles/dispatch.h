// Reading the drop file into the caller record.
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

void readDropFile();
[[noreturn]] void dropFileError(std::string_view message);
void splitFullName(std::string_view text, std::string& first, std::string& last);

}  // namespace tolvo
