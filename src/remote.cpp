// Keys join the kind and the fields with "/" verbatim: a "/" inside a field is
// not escaped, matching the keys callers build on their side.
#include "remote.h"

namespace kestrune::remote {

std::string_view display(Remote r) {
  return RemotePath::union_info().variants[static_cast<size_t>(r)];
}

std::string RemotePath::key() const {
  std::string out(display(remote()));
  std::visit(
      [&](const auto& path) {
        if constexpr (std::is_same_v<std::decay_t<decltype(path)>, MockPath>) {
          out.append("/").append(path.name);
        } else {
          out.append("/")
              .append(path.owner)
              .append("/")
              .append(path.repository)
              .append("/")
              .append(path.commit);
        }
      },
      value);
  return out;
}

}  // namespace kestrune::remote
