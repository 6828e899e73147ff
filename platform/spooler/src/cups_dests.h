#pragma once
// Destinations asked of the scheduler one request at a time on the caller's connection, and so
// under that connection's deadline. libcups's own lookup of a named destination falls back, when
// the scheduler does not answer, to one that opens a connection of its own without any deadline:
// a stopped scheduler held a job there for minutes, and the job printed once it went on.
#include <cups/cups.h>

#include <memory>
#include <string>

namespace platform::spooler {

struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

enum class DestAnswer { Found, Missing, NoAnswer };

// The destination `name` as the scheduler describes it now, with the attributes that libcups's
// destination lists carry as its options (its URIs, model, state and type); null when the
// scheduler has no such destination or did not answer, as `answer` then says.
Dest namedDest(http_t* http, const std::string& name, DestAnswer& answer);

// Whether `dest` is the user's default: the one the environment or an lpoptions file names,
// as libcups takes it, else the scheduler's own (marked in the printer's type). Asks the
// scheduler nothing.
bool isUserDefault(const cups_dest_t& dest);

}  // namespace platform::spooler
