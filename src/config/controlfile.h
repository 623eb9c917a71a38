// The door runtime's pass over the node control file.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/bbstype.h"
#include "common/callerrecord.h"
#include "common/doorconfig.h"

namespace tolvo {

// Applies the keywords of a control file's text; false at the first value
// the door does not know (the lines after it are not read), that line, as
// written, then in *offending when given.  FORCECOM and COMPORT set the
// caller record's port.  BBSTYPE takes the words of the given rows (the
// door's are dropfiles/formats.h's kBbsFormats).
bool parseControlFile(std::string_view text, std::span<const BbsFormat> formats,
                      DoorConfig& config, CallerRecord& record, std::string* offending = nullptr);
// A control file is read up to here (lines of junk before the settings
// included); anything past it is never seen.
inline constexpr size_t kControlFileMax = 1024 * 1024;

// The file from disk, on top of the defaults, then the command line; a
// missing file or an unknown value ends the program with an error.  A
// locked speed given above 16 bits is held as the design holds it, and
// said in the log and on standard error.
void readControlFile(const std::string& ctlFile, std::span<const BbsFormat> formats);

// The log goes where the settings say, naming the caller record's node: told
// again whenever either may have changed.
void logAsConfigured();

}  // namespace tolvo
