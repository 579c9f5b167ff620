// Asking the user for the catalog's folder, when neither the program's folder nor the current
// folder holds one.
#pragma once

#include <QString>
#include <optional>
#include <string>

class QWidget;

namespace quorvel {

// Shows a folder dialog in Japanese until a folder that holds a catalog is chosen, and returns
// that folder; nullopt when the user cancels.
std::optional<std::string> AskCatalogFolder(QWidget* parent, const QString& start);

}  // namespace quorvel
