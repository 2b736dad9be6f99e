// The results of members as raw bytes, for sending between ranks: every double and count
// travels bit for bit.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include <erk8/ensemble.hpp>

namespace erk8::mpi::detail {

// Appends the results to bytes.
void serialise(std::span<const MemberResult> members, std::vector<char>& bytes);

// The results serialise() wrote; std::runtime_error for bytes that end early or do not parse.
std::vector<MemberResult> deserialise(std::span<const char> bytes);

}  // namespace erk8::mpi::detail
