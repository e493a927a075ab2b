/*
 * Builds the updater's JSON settings from the inside out: the nested windows object first, then
 * the outer members, each list moved into its object.
 */
#include "app-config/updater_config.h"

#include <string>
#include <vector>

namespace tavro::app_config {

std::string_view updater_pubkey() { return TAVRO_UPDATER_PUBKEY; }

json::Value updater_plugin_config() {
  std::vector<json::Member> windows;
  windows.push_back({"installMode", json::Value("passive")});
  std::vector<json::Member> members;
  members.push_back({"dangerousInsecureTransportProtocol", json::Value(true)});
  // The view is copied into a string that the JSON value can own.
  members.push_back({"pubkey", json::Value(std::string(updater_pubkey()))});
  members.push_back({"windows", json::Value(json::Object::from_members(std::move(windows)))});
  return json::Value(json::Object::from_members(std::move(members)));
}

}  // namespace tavro::app_config
