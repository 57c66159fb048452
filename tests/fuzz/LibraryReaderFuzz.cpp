// Feeds arbitrary bytes to the library reader, which parses with the fast parser. Any
// input may be refused with a decoding or library error; none may crash, the fast parser
// must accept and refuse what Qt's parser does and give the same values, a library that
// was read must write out into a document that reads again (the store relies on that
// before every save), and no input keeps an album password or event token through the
// clean-up of secrets.
#include "Store/LibraryFile.h"

#include "RezarCore/ModelsCore.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The fast parser against Qt's.
    std::optional<QJsonValue> fast, qt;
    try {
        fast = JsonDocumentReader(bytes).root().toQJsonValue();
    } catch (const DecodingError &) {
    }
    try {
        qt = parseJsonDocument(bytes);
    } catch (const DecodingError &) {
    }
    if (fast.has_value() != qt.has_value() || (fast && !(*fast == *qt)))
        std::abort();
    // The clean-up of an older file's secrets leaves none behind (the store rewrites the
    // backup with it).
    if (LibraryFile::holdsSecrets(LibraryFile::withoutSecrets(bytes)))
        std::abort();
    Library library;
    try {
        library = LibraryFile::read(bytes);
    } catch (const DecodingError &) {
        return 0;
    } catch (const CoreError &) {
        return 0;
    }
    try {
        LibraryFile::read(LibraryFile::write(library));
    } catch (...) {
        std::abort();
    }
    return 0;
}
