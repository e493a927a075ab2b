#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavro::json::differential {

// Texts at the edges of JSON's grammar, written by hand: numbers, escapes,
// surrogates, whitespace, literals, nesting, commas, control characters.
std::vector<std::string> edge_texts();

// `count` texts drawn from a fixed seed: JSON values of random shape, half of them
// then damaged by a few byte edits (deleted, inserted, repeated, cut). Some of the
// damaged ones are no longer UTF-8.
std::vector<std::string> random_texts(std::uint32_t seed, std::size_t count);

}  // namespace tavro::json::differential
