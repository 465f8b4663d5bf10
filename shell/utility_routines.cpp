/*
 * Both routines ignore their arguments and throw ENotAvailable, so callers never receive a value.
 */
#include "shell/utility_routines.h"

#include "platform/exception.h"

bool IsRawExt(const std::string&) { throw ENotAvailable("IsRawExt is not available yet"); }

std::string LastChars(const std::string&, uint16_t) { throw ENotAvailable("LastChars is not available yet"); }
