#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavro::url::differential {

struct Case {
  std::string input;
  std::optional<std::string> base;  // an absolute URL; none: parsed alone
};

// Cases written by hand: letter case, default ports, braces in paths and
// queries, backslashes, dot segments, IPv4 number forms, IPv6, IDN hosts,
// relative references against an emptied-path base, and failures.
std::vector<Case> edge_cases();

// `count` cases drawn from a fixed seed: URLs assembled from scheme, slash,
// user, host, port, path, query and fragment pieces, some with tabs,
// newlines or bytes that are not UTF-8 put in; some resolved against a base.
std::vector<Case> random_cases(std::uint32_t seed, std::size_t count);

}  // namespace tavro::url::differential
