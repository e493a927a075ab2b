// Prints the installer kind that the running executable's marker names
// ("none" for no kind), for the test that patches a copy of this program.
#include <cstdio>

#include "updater/bundle_kind.h"

int main() {
  const auto kind = tavro::updater::current_bundle_kind();
  std::printf("%s\n", std::string(tavro::updater::bundle_kind_name(kind).value_or("none")).c_str());
}
