/*
 * Collects tags and a bounded queue of breadcrumbs under one mutex, and merges them into an event
 * on apply.
 */
#include "sentry/scope.h"

namespace tavro::sentry {

void Scope::set_tag(std::string key, std::string value) {
  std::lock_guard lock(mutex_);
  tags_.insert_or_assign(std::move(key), std::move(value));
}

void Scope::add_breadcrumb(Breadcrumb crumb) {
  std::lock_guard lock(mutex_);
  // At limit 0 the next test would pop an empty deque, which is undefined.
  if (max_breadcrumbs_ == 0) return;
  if (breadcrumbs_.size() == max_breadcrumbs_) breadcrumbs_.pop_front();
  breadcrumbs_.push_back(std::move(crumb));
}

void Scope::apply(Event& event) const {
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : tags_) event.tags.try_emplace(key, value);
  event.breadcrumbs.insert(event.breadcrumbs.end(), breadcrumbs_.begin(), breadcrumbs_.end());
}

}  // namespace tavro::sentry
