/*
 * Writes each entry as one file of a new zip at path. Names are stored as UTF-8, or as GBK bytes
 * when Gbk is chosen. Any failure to create the archive, or to open or fully write an entry,
 * throws std::runtime_error.
 */
#include "tests/replacer/zip_maker.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <stdexcept>

namespace tvtest {

void MakeZip(const QString& path, const std::vector<ZipEntry>& entries, ZipNames names)
{
    QuaZip zip(path);
    if (names == ZipNames::Gbk)
        zip.setFileNameCodec("GBK");
    zip.setUtf8Enabled(names == ZipNames::Utf8);
    if (!zip.open(QuaZip::mdCreate))
        throw std::runtime_error("cannot create zip");
    for (const ZipEntry& entry : entries) {
        QuaZipNewInfo info(entry.name);
        const unsigned dosArchiveBit = 0x20;
        // The Unix type and mode go in the high 16 bits of the external attributes. A symlink gets
        // 0120777. A mode-0 entry gets only the DOS archive bit, so it carries no Unix
        // permissions. A mode of 0755 becomes 0100755 shifted left by 16.
        info.externalAttr = entry.symlink     ? 0120777u << 16
                            : entry.mode == 0 ? dosArchiveBit
                                              : (0100000u | entry.mode) << 16;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info) || file.write(entry.content) != entry.content.size())
            throw std::runtime_error("cannot write zip entry");
        file.close();
    }
    zip.close();
}

} // namespace tvtest
