#pragma once
// Folders of small files for the replacer's tests, written and read back as a whole.
#include <QByteArray>
#include <QString>
#include <map>

namespace tvtest {

using FileTree = std::map<QString, QByteArray>; // relative path -> content

void WriteTree(const QString& root, const FileTree& tree);
// Every file under `root`, hidden ones included; empty when `root` does not exist.
FileTree ReadTree(const QString& root);

} // namespace tvtest
