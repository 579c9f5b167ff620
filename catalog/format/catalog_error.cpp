// A catalog that cannot be read, and the message that tells of it.
#include "catalog/format/catalog_error.h"

namespace quorvel {
namespace {

std::string FormatMessage(const std::string& path, int64_t line, const std::string& cause) {
  std::string message = "カタログを読み込めません: " + path;
  if (line > 0) message += " の " + std::to_string(line) + " 行目";
  return message + ": " + cause;
}

}  // namespace

CatalogError::CatalogError(std::string path, int64_t line, std::string cause)
    : std::runtime_error(FormatMessage(path, line, cause)),
      path_(std::move(path)),
      line_(line),
      cause_(std::move(cause)) {}

}  // namespace quorvel
