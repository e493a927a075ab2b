// UpdateMetadata: the reply that describes a found update, compact JSON
// with the keys "rid", "currentVersion", "version", "date", "body" and
// "rawJson" in this order, null fields written as null. The commands that
// check give the date in their own text form. Pure; any thread.
#pragma once

#include <optional>
#include <string>

#include "shell/resource_table.h"
#include "updater/update.h"

namespace tavro::updater {

std::string write_update_metadata(shell::ResourceId rid, const Update& update, const std::optional<std::string>& date);

}  // namespace tavro::updater
