// What to do about a failure: one plain sentence for what failed, the failure's number
// and the context its report names.
#pragma once

#include <string>

#include "bathygrid/errors.h"

namespace bathygrid {

// The advice for the failure `identity`: the sentence for its number in its context when
// the two call for their own, else the sentence for its number (each of the library's
// table, end of file, the common system errors), else a general one for any other system
// error; a pointer to the manual for a number the library does not raise.
std::string advice_for(const FailureIdentity& identity);

}  // namespace bathygrid
