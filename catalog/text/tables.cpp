// The text tables, made once.
#include "catalog/text/tables.h"

namespace quorvel {

const Tables& TextTables() {
  static const Tables tables;
  return tables;
}

}  // namespace quorvel
