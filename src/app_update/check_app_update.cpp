/*
 * Turns one request into an updater, runs its check and answers with JSON text. check_app_update
 * parses the endpoint, prepare fills a builder made from the shared state, and a found update goes
 * into the resource table, whose id write_update_metadata puts in the reply. Each failing step
 * returns at once, and the table is touched only after the check has succeeded.
 */
#include "app_update/check_app_update.h"

#include <memory>

#include "updater/builder.h"
#include "updater/update_metadata.h"

namespace tavro::app_update {
namespace {

std::expected<updater::Updater, updater::UpdaterError> prepare(const updater::UpdaterState& state,
                                                               const url::Url& endpoint,
                                                               const records::CheckAppUpdateInput& input) {
  auto builder = updater::set_endpoints(updater::updater_builder(state), {endpoint});
  if (!builder) return std::unexpected(std::move(builder.error()));
  if (input.headers) {
    for (const auto& [name, value] : *input.headers) {
      // Each setter consumes the builder and hands it back, so the result must be stored before
      // the next step; the first header refused ends the build.
      builder = updater::set_header(std::move(*builder), name, value);
      if (!builder) return std::unexpected(std::move(builder.error()));
    }
  }
  if (input.timeout_ms) *builder = updater::set_timeout(std::move(*builder), updater::timeout_from_millis(*input.timeout_ms));
  // An absent switch counts as false and leaves the builder's own comparator in place.
  if (input.allow_downgrades.value_or(false))
    *builder = updater::set_version_comparator(std::move(*builder), updater::versions_differ_comparator());
  return updater::build_updater(std::move(*builder));
}

}  // namespace

std::string write_update_metadata(shell::ResourceId rid, const updater::Update& update) {
  return updater::write_update_metadata(rid, update,
                                        update.date ? std::optional(date_time::format_plain(*update.date)) : std::nullopt);
}

std::expected<std::string, std::string> check_app_update(const updater::UpdaterState& state,
                                                         shell::ResourceTable& resources,
                                                         const records::CheckAppUpdateInput& input,
                                                         const updater::BundleKindSource& bundle_kind) {
  auto endpoint = url::Url::parse(input.endpoint);
  if (!endpoint) return std::unexpected("invalid app update endpoint: " + std::string(url::parse_error_text(endpoint.error())));
  auto updater = prepare(state, *endpoint, input);
  if (!updater) return std::unexpected(updater.error().text());
  auto found = updater::updater_check_request(*updater, bundle_kind);
  if (!found) return std::unexpected(found.error().text());
  if (!*found) return std::string("null");
  // Shared because the table is given a pointer to the update while this function still reads it
  // below for the reply.
  auto update = std::make_shared<updater::Update>(std::move(**found));
  auto rid = resources.add(update);
  if (!rid) return std::unexpected(std::move(rid.error()));
  return write_update_metadata(*rid, *update);
}

}  // namespace tavro::app_update
