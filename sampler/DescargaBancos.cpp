#include "sampler/DescargaBancos.h"

#include "platform/SafeFileRead.h"
#include "platform/SafeFileWrite.h"
#include "sampler/BankFiles.h"
#include "sampler/DefaultBank.h"
#include "sampler/JsonLimits.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#ifndef TESSARAN_BANK_CATALOGUE_HOST
#define TESSARAN_BANK_CATALOGUE_HOST "https://www.kestrix.com"
#endif

namespace sandrel
{
namespace
{
constexpr int stepCancelled = -1; // a step's result when the thread was asked to exit
constexpr int stepOk = 0;         // otherwise a DownloadError

const char* const markerName = ".instalado";

constexpr std::int64_t maxCentralDirectoryBytes = 64 * 1024 * 1024; // far beyond 100000 entries of usual names
constexpr int maxCatalogueNesting = 64;

/** A catalogue the framework's parser can read safely: no deeper than the limit, and no number
    beyond a 64-bit count ("bytes" is the largest number it holds). */
bool isShallowJson(const juce::String& text)
{
    return jsonNestingWithin(text, maxCatalogueNesting) && jsonIntegersFitInt64(text);
}

bool isHttpAddress(const juce::URL& url)
{
    const auto scheme = url.getScheme().toLowerCase();
    return scheme == "http" || scheme == "https";
}

//==============================================================================
// The central directory of a ZIP archive, read on its own so that every entry's
// CRC-32, method and flags can be checked against what the framework's reader
// lists (the framework keeps the CRC to itself).
struct CentralEntry
{
    juce::String name;
    std::uint32_t crc = 0;
    std::int64_t uncompressedSize = 0;
    int method = 0;
    int flags = 0;
    std::uint32_t externalAttributes = 0;
};

std::uint32_t le32(const unsigned char* p)
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

int le16(const unsigned char* p) { return (int) p[0] | ((int) p[1] << 8); }

bool readExactly(juce::InputStream& in, std::int64_t position, void* dest, int size)
{
    return in.setPosition(position) && in.read(dest, size) == size;
}

/** The entries of the archive's central directory in their stored order; false when it
    cannot be read, uses ZIP64 fields, or is larger than the entry limit allows. */
bool readCentralDirectory(const juce::File& archive, std::vector<CentralEntry>& entries)
{
    juce::FileInputStream in(archive);
    if (! in.openedOk())
        return false;
    const auto size = in.getTotalLength();
    if (size < 22)
        return false;

    // The end record is within the last 22 + 65535 (comment) bytes; take the last one.
    const auto tailSize = (int) juce::jmin<std::int64_t>(size, 22 + 65535);
    juce::HeapBlock<unsigned char> tail((size_t) tailSize);
    if (! readExactly(in, size - tailSize, tail.get(), tailSize))
        return false;
    int end = -1;
    for (int i = tailSize - 22; i >= 0; --i)
        if (le32(tail + i) == 0x06054b50)
        {
            end = i;
            break;
        }
    if (end < 0)
        return false;

    const int count = le16(tail + end + 10);
    const std::int64_t directorySize = le32(tail + end + 12);
    const std::int64_t directoryOffset = le32(tail + end + 16);
    if (le16(tail + end + 8) == 0xffff || count == 0xffff || directorySize == 0xffffffff || directoryOffset == 0xffffffff
        || directoryOffset + directorySize > size || directorySize > maxCentralDirectoryBytes)
        return false;

    juce::HeapBlock<unsigned char> directory((size_t) juce::jmax<std::int64_t>(directorySize, 1));
    if (! readExactly(in, directoryOffset, directory.get(), (int) directorySize))
        return false;

    entries.clear();
    std::int64_t pos = 0;
    for (int i = 0; i < count; ++i)
    {
        if (pos + 46 > directorySize)
            return false;
        const unsigned char* h = directory + pos;
        if (le32(h) != 0x02014b50)
            return false;
        const int nameLength = le16(h + 28);
        const std::int64_t recordSize = 46 + (std::int64_t) nameLength + le16(h + 30) + le16(h + 32);
        if (pos + recordSize > directorySize)
            return false;

        CentralEntry e;
        e.flags = le16(h + 8);
        e.method = le16(h + 10);
        e.crc = le32(h + 16);
        const std::uint32_t compressed = le32(h + 20);
        const std::uint32_t uncompressed = le32(h + 24);
        e.externalAttributes = le32(h + 38);
        if (compressed == 0xffffffff || uncompressed == 0xffffffff || le32(h + 42) == 0xffffffff)
            return false;
        e.uncompressedSize = (std::int64_t) uncompressed;
        // The name is looked at as text only when it is well-formed UTF-8 without a zero byte:
        // the framework's string code misreads anything else.
        const auto* rawName = reinterpret_cast<const char*>(h + 46);
        if (std::memchr(rawName, 0, (size_t) nameLength) != nullptr || ! platform::isValidUtf8(rawName, (size_t) nameLength))
            return false;
        e.name = juce::String::fromUTF8(rawName, nameLength);
        entries.push_back(e);
        pos += recordSize;
    }
    return true;
}

bool isDirectoryEntry(const juce::String& name) { return name.endsWithChar('/') || name.endsWithChar('\\'); }

/** Reads a file in 64 KiB blocks for the hash, stopping (as at the end of the file) when
    the thread is asked to exit, and reporting the fraction read. */
class CancellableFileReader : public juce::InputStream
{
public:
    CancellableFileReader(const juce::File& f, juce::Thread& t, std::atomic<double>& p)
        : in(f), thread(t), progressOut(p), total(juce::jmax<std::int64_t>(1, f.getSize()))
    {
    }

    bool openedOk() const { return in.openedOk(); }
    bool wasStopped() const { return stopped; }
    bool hadError() const { return readError; }

    juce::int64 getTotalLength() override { return in.getTotalLength(); }
    bool isExhausted() override { return available == 0 && (stopped || readError || in.isExhausted()); }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64) override { return false; }

    int read(void* dest, int wanted) override
    {
        auto* out = static_cast<char*>(dest);
        int done = 0;
        while (done < wanted)
        {
            if (available == 0 && ! refill())
                break;
            const int n = juce::jmin(wanted - done, available);
            std::memcpy(out + done, buffer + offset, (size_t) n);
            offset += n;
            available -= n;
            done += n;
        }
        position += done;
        return done;
    }

private:
    bool refill()
    {
        if (stopped || readError)
            return false;
        if (thread.threadShouldExit())
        {
            stopped = true;
            return false;
        }
        const int n = in.read(buffer, DescargaBancos::readChunkBytes);
        if (n < 0)
            readError = true;
        if (n <= 0)
            return false;
        offset = 0;
        available = n;
        filePosition += n;
        progressOut.store(juce::jlimit(0.0, 1.0, (double) filePosition / (double) total));
        return true;
    }

    juce::FileInputStream in;
    juce::Thread& thread;
    std::atomic<double>& progressOut;
    const std::int64_t total;
    char buffer[DescargaBancos::readChunkBytes];
    int offset = 0, available = 0;
    std::int64_t position = 0, filePosition = 0;
    bool stopped = false, readError = false;
};

/** Writes a new file through a buffer of its own and checks every byte as the system takes it:
    a short write (a full disk, a file-size limit) fails, as does the final sync to disk. The
    framework's buffered stream does not report a short write of the buffer its flush writes
    out, so the stream is used unbuffered here and every count it reports is checked. */
class CheckedFileWriter
{
public:
    CheckedFileWriter(const juce::File& f, size_t bufferBytes)
        : out(f, 0), buffer(juce::jmax<size_t>(bufferBytes, 1)), capacity(juce::jmax<size_t>(bufferBytes, 1))
    {
    }

    bool openedOk() const { return out.openedOk(); }

    bool write(const void* data, size_t n)
    {
        const auto* p = static_cast<const char*>(data);
        while (n > 0 && ! failed)
        {
            if (used == capacity && ! drain())
                break;
            const size_t k = juce::jmin(n, capacity - used);
            std::memcpy(buffer + used, p, k);
            used += k;
            p += k;
            n -= k;
        }
        return ! failed;
    }

    /** Writes what is buffered and syncs the file; true only when every byte reached the file. */
    bool finish()
    {
        if (failed || ! drain())
            return false;
        out.flush();
        return ! out.getStatus().failed();
    }

private:
    bool drain()
    {
        const char* p = buffer;
        size_t left = used;
        while (left > 0)
        {
            const auto before = out.getPosition();
            if (out.write(p, left))
                break;
            // Part of it may have gone: go on with the rest, and fail when nothing more goes.
            const auto written = out.getPosition() - before;
            if (written <= 0 || (std::uint64_t) written >= left || out.getStatus().failed())
            {
                failed = true;
                return false;
            }
            p += written;
            left -= (size_t) written;
        }
        used = 0;
        return true;
    }

    juce::FileOutputStream out;
    juce::HeapBlock<char> buffer;
    const size_t capacity;
    size_t used = 0;
    bool failed = false;
};

/** True when no two entries of the archive would land on one file or folder: the same name
    twice, names that differ only in letter case (one file on a system that ignores case), or a
    name that is a file in one entry and a folder in another. Names as stored, any separator. */
bool entriesAreDistinct(const std::vector<CentralEntry>& entries)
{
    struct Seen
    {
        juce::String exact;
        bool folder;
    };
    std::map<juce::String, Seen> paths; // by lower-case path: every entry and every folder above one
    std::map<juce::String, int> names;  // by lower-case entry name
    auto note = [&paths](const juce::String& path, bool folder) {
        const auto key = path.toLowerCase();
        const auto it = paths.find(key);
        if (it == paths.end())
        {
            paths.emplace(key, Seen { path, folder });
            return true;
        }
        return it->second.exact == path && it->second.folder == folder;
    };
    for (const auto& e : entries)
    {
        auto path = e.name.replaceCharacter('\\', '/');
        const bool folder = path.endsWithChar('/');
        if (folder)
            path = path.dropLastCharacters(1);
        if (++names[path.toLowerCase()] > 1 || ! note(path, folder))
            return false;
        for (int slash = path.lastIndexOfChar('/'); slash > 0; slash = path.substring(0, slash).lastIndexOfChar('/'))
            if (! note(path.substring(0, slash), true))
                return false;
    }
    return true;
}

/** Moves a folder by renaming it (the swap stays on one volume) and tells whether it arrived. */
bool moveFolder(const juce::File& from, const juce::File& to) { return from.moveFileTo(to) && to.exists(); }
} // namespace

//==============================================================================
juce::String bankCatalogueAddress()
{
    if (const char* value = std::getenv("KESTRIX_CATALOGO"); value != nullptr && value[0] != 0)
        return juce::String::fromUTF8(value);
    return juce::String(TESSARAN_BANK_CATALOGUE_HOST) + "/bancos/bancos.json";
}

juce::String legalBankFolderName(const juce::String& carpeta, const juce::File& base)
{
    const auto name = juce::File::createLegalFileName(carpeta);
    if (name.isEmpty() || name.startsWithChar('.') || name.startsWithChar('~'))
        return {};
    const auto child = base.getChildFile(name);
    if (! child.isAChildOf(base) || child.getParentDirectory() != base || child.getFileName() != name)
        return {};
    return name;
}

bool isSafeArchiveEntryName(const juce::String& stored)
{
    const auto name = stored.replaceCharacter('\\', '/');
    if (name.isEmpty() || name.startsWithChar('/') || name.containsChar(':') || name.startsWithChar('~'))
        return false;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    auto steps = juce::StringArray::fromTokens(name, "/", "");
    if (name.endsWithChar('/'))
        steps.remove(steps.size() - 1); // a folder entry ends with a separator
    if (steps.isEmpty())
        return false;
    for (const auto& s : steps)
        if (s.isEmpty() || s == "." || s == ".." || s.equalsIgnoreCase(markerName))
            return false;
    return true;
}

bool hasRoomForArchive(std::int64_t freeBytes, std::int64_t archiveBytes)
{
    if (archiveBytes <= 0)
        return true;
    const auto needed = (unsigned __int128) archiveBytes * 22u / 10u;
    return freeBytes >= 0 && (unsigned __int128) freeBytes >= needed;
}

//==============================================================================
/** One opened address: a file stream for file URLs, a network stream otherwise. The network
    stream is registered with its owner while it lives, so that a cancel can abort a read
    that waits for the server. */
class DescargaBancos::Connection
{
public:
    explicit Connection(DescargaBancos& o) : owner(o) {}

    ~Connection()
    {
        {
            const juce::ScopedLock sl(owner.streamLock);
            owner.activeWebStream = nullptr;
        }
        stream.reset();
    }

    /** Opens the address; false when nothing could be opened (or a cancel came first). */
    bool open(const juce::URL& url)
    {
        if (url.isLocalFile())
        {
            const auto file = url.getLocalFile();
            if (! isReadableRegularFile(file))
                return false;
            auto in = std::make_unique<juce::FileInputStream>(file);
            if (! in->openedOk())
                return false;
            stream = std::move(in);
            return true;
        }
        if (! isHttpAddress(url))
            return false;

        auto ws = std::make_unique<juce::WebInputStream>(url, false);
        ws->withConnectionTimeout(connectionTimeoutMs).withNumRedirectsToFollow(maxRedirects);
        web = ws.get();
        stream = std::move(ws);
        {
            const juce::ScopedLock sl(owner.streamLock);
            owner.activeWebStream = web;
        }
        if (owner.threadShouldExit()) // a cancel that came before the stream was registered
            web->cancel();
        const bool connected = web->connect(nullptr);
        status = web->getStatusCode();
        return connected && ! owner.threadShouldExit();
    }

    /** True for a file, or for HTTP status 200 (0 counts as success). */
    bool statusOk() const { return status == 0 || status == 200; }

    /** True when the network transfer ended with an error (cut short, timed out, aborted). */
    bool hadNetworkError() const { return web != nullptr && web->isError(); }

    /** Reads the stream to its end in chunks of at most `wanted()` bytes, handing each chunk to
        `take(data, bytes)`, which returns stepOk to go on or the result to stop with. Returns
        stepOk once the whole stream is read, stepCancelled when the thread is asked to exit and
        downloadErrorUnreachable after a network error. */
    template <typename Wanted, typename Take>
    int readToEnd(Wanted&& wanted, Take&& take)
    {
        juce::HeapBlock<char> buffer(readChunkBytes);
        for (;;)
        {
            if (owner.threadShouldExit())
                return stepCancelled;
            const int n = stream->read(buffer, wanted());
            if (n < 0)
                break;
            if (n == 0)
            {
                if (stream->isExhausted())
                    break;
                juce::Thread::sleep(10);
                continue;
            }
            const int result = take(buffer.get(), n);
            if (result != stepOk)
                return result;
        }
        if (owner.threadShouldExit())
            return stepCancelled;
        if (hadNetworkError())
            return downloadErrorUnreachable;
        return stepOk;
    }

    std::unique_ptr<juce::InputStream> stream;

private:
    DescargaBancos& owner;
    juce::WebInputStream* web = nullptr;
    int status = 0;
};

//==============================================================================
DescargaBancos::DescargaBancos() : juce::Thread("Descarga del banco de sonido") { addListener(this); }

DescargaBancos::~DescargaBancos()
{
    alive->store(false);
    // The exit signal also aborts a blocked network read (exitSignalSent), so the stop is
    // cooperative well within the wait.
    stopThread(10000);
    removeListener(this);
}

void DescargaBancos::exitSignalSent()
{
    const juce::ScopedLock sl(streamLock);
    if (activeWebStream != nullptr)
        activeWebStream->cancel();
}

void DescargaBancos::start()
{
    if (isBusy() || isThreadRunning())
        return;
    errorCode.store(downloadErrorNone);
    bytesDownloaded.store(0);
    progress.store(0.0);
    state.store(downloadCatalogue);
    if (! startThread(juce::Thread::Priority::low))
    {
        errorCode.store(downloadErrorUnreachable);
        state.store(downloadFailed);
    }
}

void DescargaBancos::cancel() { signalThreadShouldExit(); }

bool DescargaBancos::isBusy() const
{
    const int s = state.load();
    return s >= downloadCatalogue && s <= downloadInstalling;
}

juce::File DescargaBancos::getInstalledFolder() const
{
    const juce::ScopedLock sl(lock);
    return installedFolder;
}

//==============================================================================
void DescargaBancos::run()
{
    swapStarted = false;
    const int result = runSteps();
    if (result == stepOk)
        return; // runSteps has published state 5
    // A cancel is noticed until the swap begins; a failed swap is reported as such.
    if (result == stepCancelled || (threadShouldExit() && ! swapStarted))
    {
        errorCode.store(downloadErrorNone);
        state.store(downloadCancelled);
        return;
    }
    errorCode.store(result);
    state.store(downloadFailed);
}

int DescargaBancos::runSteps()
{
    // 1-3. The catalogue.
    juce::String text;
    if (const int r = fetchCatalogue(text); r != stepOk)
        return r;
    if (threadShouldExit())
        return stepCancelled;
    if (text.isEmpty())
        return downloadErrorUnreachable;

    // 4. Its first entry.
    if (! isShallowJson(text))
        return downloadErrorCatalogue;
    const auto catalogue = juce::JSON::parse(text);
    const auto* banks = catalogue["bancos"].getArray();
    if (banks == nullptr || banks->isEmpty())
        return downloadErrorCatalogue;
    const auto& entry = banks->getReference(0);
    const auto base = getBankBaseFolder();
    const auto& urlValue = entry["url"];
    const auto url = urlValue.isString() ? urlValue.toString() : juce::String();
    const auto folderName = legalBankFolderName(entry["carpeta"].toString(), base);
    const auto expectedHash = entry["sha256"].toString().toLowerCase();
    const auto& bytesValue = entry["bytes"];
    std::int64_t bytes = 0;
    if (bytesValue.isInt() || bytesValue.isInt64())
        bytes = (std::int64_t) static_cast<juce::int64>(bytesValue);
    else if (bytesValue.isDouble())
    {
        const double d = (double) bytesValue;
        if (d >= 1.0 && d < 9.0e18 && std::floor(d) == d)
            bytes = (std::int64_t) d;
    }
    if (url.isEmpty() || folderName.isEmpty() || expectedHash.length() != 64 || ! expectedHash.containsOnly("0123456789abcdef")
        || bytes <= 0)
        return downloadErrorCatalogue;

    // 5. Room for the archive and its unpacked copy.
    bytesTotal.store(bytes);
    base.createDirectory();
    if (! hasRoomForArchive(base.getBytesFreeOnVolume(), bytes))
        return downloadErrorDiskSpace;

    const auto partFile = base.getChildFile(folderName + ".zip.part");
    const auto temporary = base.getChildFile("." + folderName + ".nuevo");
    const auto backup = base.getChildFile("." + folderName + ".viejo");
    const auto target = base.getChildFile(folderName);

    // 6. Download.
    state.store(downloadDownloading);
    progress.store(0.0);
    if (const int r = download(url, partFile, bytes); r != stepOk)
    {
        partFile.deleteFile();
        return r;
    }

    // 7. Verify.
    state.store(downloadVerifying);
    progress.store(0.0);
    juce::String hash;
    if (const int r = hashFile(partFile, hash); r != stepOk)
    {
        partFile.deleteFile();
        return r;
    }
    if (hash != expectedHash)
    {
        partFile.deleteFile();
        return downloadErrorHash;
    }

    // 8. Unpack into a fresh temporary folder.
    state.store(downloadInstalling);
    progress.store(0.0);
    temporary.deleteRecursively(false);
    int unpacked = downloadErrorUnpack;
    if (! temporary.exists() && temporary.createDirectory().wasOk())
        unpacked = unpack(partFile, temporary);
    partFile.deleteFile();
    if (unpacked != stepOk)
    {
        temporary.deleteRecursively(false);
        return unpacked;
    }

    // 9. The archive holds the bank folder itself, or the bank's files at its root.
    const auto inner = temporary.getChildFile(folderName);
    const auto newBank = (inner.isDirectory() && ! inner.isSymbolicLink()) ? inner : temporary;

    auto marker = std::make_unique<juce::DynamicObject>();
    marker->setProperty("id", entry["id"]);
    marker->setProperty("version", entry["version"]);
    marker->setProperty("sha256", hash);
    marker->setProperty("instalado", juce::Time::getCurrentTime().toISO8601(true));
    const auto markerText =
        juce::JSON::toString(juce::var(marker.release()), false, 15).replace("\r\n", "\n").replace("\n", "\r\n");

    // 10-12. Swap it in, keeping the previous bank until the new one is marked installed.
    swapStarted = true;
    return swapIn(newBank, target, backup, temporary, markerText);
}

int DescargaBancos::swapIn(const juce::File& newBank, const juce::File& target, const juce::File& backup,
                           const juce::File& temporary, const juce::String& markerText)
{
    backup.deleteRecursively(false);
    const bool hadPrevious = target.exists() || target.isSymbolicLink();
    if (backup.exists() || (hadPrevious && ! moveFolder(target, backup)))
    {
        temporary.deleteRecursively(false);
        return downloadErrorReplace;
    }

    // Puts the previous bank back; the backup is kept when that fails, so nothing is lost.
    auto restore = [&] {
        if (hadPrevious)
            moveFolder(backup, target);
        temporary.deleteRecursively(false);
    };

    if (! moveFolder(newBank, target))
    {
        restore();
        return downloadErrorReplace;
    }

    const auto markerFile = target.getChildFile(markerName);
    const auto utf8 = markerText.toStdString();
    if (! platform::replaceFileContents(markerFile.getFullPathName().toStdString(), utf8.data(), utf8.size()))
    {
        // Move the unmarked new bank out of the way first, then bring the previous one back.
        const auto aside = temporary.exists() ? temporary.getChildFile(".sin_marca") : temporary;
        if (moveFolder(target, aside) || target.deleteRecursively(false))
            restore();
        else
            temporary.deleteRecursively(false);
        return downloadErrorReplace;
    }

    temporary.deleteRecursively(false);
    backup.deleteRecursively(false);
    {
        const juce::ScopedLock sl(lock);
        installedFolder = target;
    }
    progress.store(1.0);
    errorCode.store(downloadErrorNone);
    state.store(downloadInstalled);

    if (onInstalled != nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync([this, flag = alive, folder = target] {
            if (flag->load() && onInstalled != nullptr)
                onInstalled(folder);
        });
    return stepOk;
}

//==============================================================================
int DescargaBancos::fetchCatalogue(juce::String& text)
{
    Connection c(*this);
    if (! c.open(juce::URL(bankCatalogueAddress())))
        return threadShouldExit() ? stepCancelled : downloadErrorUnreachable;
    if (! c.statusOk())
        return downloadErrorUnreachable;

    juce::MemoryOutputStream data;
    const int result = c.readToEnd([] { return (int) readChunkBytes; },
                                   [&data](const char* chunk, int n) {
                                       if ((std::int64_t) data.getDataSize() + n > maxCatalogueBytes)
                                           return (int) downloadErrorCatalogue;
                                       data.write(chunk, (size_t) n);
                                       return (int) stepOk;
                                   });
    if (result != stepOk)
        return result;
    text = juce::String::createStringFromData(data.getData(), (int) data.getDataSize());
    return stepOk;
}

int DescargaBancos::download(const juce::String& url, const juce::File& partFile, std::int64_t expectedBytes)
{
    Connection c(*this);
    if (! c.open(juce::URL(url)))
        return threadShouldExit() ? stepCancelled : downloadErrorUnreachable;
    if (! c.statusOk())
        return downloadErrorUnreachable;

    if (partFile.isDirectory() || ! partFile.deleteFile())
        return downloadErrorReplace;
    CheckedFileWriter out(partFile, archiveWriteBufferBytes);
    if (! out.openedOk())
        return downloadErrorReplace;

    const std::int64_t total = expectedBytes >= 1 ? expectedBytes : c.stream->getTotalLength();
    bytesTotal.store(total);

    std::int64_t received = 0;
    // Never ask for more than one byte beyond the announced size: a server that sends more is
    // stopped there instead of filling the disk.
    const auto wanted = [&] {
        if (expectedBytes >= 1)
            return (int) juce::jlimit<std::int64_t>(1, readChunkBytes, expectedBytes - received + 1);
        return (int) readChunkBytes;
    };
    const int result = c.readToEnd(wanted, [&](const char* chunk, int n) {
        if (expectedBytes >= 1 && received + n > expectedBytes)
            return threadShouldExit() ? (int) stepCancelled : (int) downloadErrorSize;
        if (! out.write(chunk, (size_t) n))
            return (int) downloadErrorDiskSpace;
        received += n;
        bytesDownloaded.store(received);
        if (total > 0)
            progress.store(juce::jlimit(0.0, 1.0, (double) received / (double) total));
        return (int) stepOk;
    });
    if (result != stepOk)
        return result;
    if (! out.finish())
        return downloadErrorDiskSpace;
    if (expectedBytes >= 1 && received != expectedBytes)
        return downloadErrorSize;
    return stepOk;
}

int DescargaBancos::hashFile(const juce::File& file, juce::String& hexHash)
{
    CancellableFileReader reader(file, *this, progress);
    if (! reader.openedOk())
        return downloadErrorHash;
    const juce::SHA256 sha(reader);
    if (reader.wasStopped() || threadShouldExit())
        return stepCancelled;
    if (reader.hadError())
        return downloadErrorHash;
    hexHash = sha.toHexString().toLowerCase();
    return stepOk;
}

int DescargaBancos::unpack(const juce::File& archive, const juce::File& destination)
{
    return unpackBankArchive(
        archive, destination, [this] { return threadShouldExit(); }, progress);
}

int unpackBankArchive(const juce::File& archive, const juce::File& destination, const std::function<bool()>& shouldStop,
                      std::atomic<double>& progress)
{
    std::vector<CentralEntry> central;
    if (! readCentralDirectory(archive, central))
        return downloadErrorUnpack;

    juce::ZipFile zip(archive);
    const int count = zip.getNumEntries();
    if (count == 0 || count > DescargaBancos::maxArchiveEntries || (size_t) count != central.size())
        return downloadErrorUnpack;

    // Check every entry before anything is written: names, kinds, methods, sizes, budget.
    std::int64_t budget = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* e = zip.getEntry(i);
        const auto& c = central[(size_t) i];
        if (e == nullptr || e->filename != c.name || e->uncompressedSize != c.uncompressedSize)
            return downloadErrorUnpack;
        if (e->isSymbolicLink || ((c.externalAttributes >> 28) & 0xf) == 0xA || (c.flags & 1) != 0
            || (c.method != 0 && c.method != 8))
            return downloadErrorUnpack;
        if (! isSafeArchiveEntryName(c.name))
            return downloadErrorUnpack;
        const auto target = destination.getChildFile(c.name.replaceCharacter('\\', '/'));
        if (! target.isAChildOf(destination))
            return downloadErrorUnpack;
        budget += c.uncompressedSize;
        if (budget > DescargaBancos::maxUnpackedBytes)
            return downloadErrorUnpack;
    }
    if (! entriesAreDistinct(central))
        return downloadErrorUnpack;

    juce::HeapBlock<char> buffer(DescargaBancos::readChunkBytes);
    for (int i = 0; i < count; ++i)
    {
        if (shouldStop())
            return stepCancelled;
        const auto& c = central[(size_t) i];
        const auto target = destination.getChildFile(c.name.replaceCharacter('\\', '/'));

        if (isDirectoryEntry(c.name))
        {
            if (! target.createDirectory().wasOk() || ! target.isDirectory())
                return downloadErrorUnpack;
        }
        else
        {
            const auto folder = target.getParentDirectory();
            if (! folder.createDirectory().wasOk() || ! folder.isDirectory() || target.isDirectory())
                return downloadErrorUnpack;
            if (target.exists() && ! target.deleteFile())
                return downloadErrorUnpack;

            std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
            if (in == nullptr)
                return downloadErrorUnpack;
            std::int64_t written = 0;
            uLong crc = crc32(0L, Z_NULL, 0);
            {
                CheckedFileWriter out(target, DescargaBancos::archiveWriteBufferBytes);
                if (! out.openedOk())
                    return downloadErrorUnpack;
                for (;;)
                {
                    if (shouldStop())
                        return stepCancelled;
                    const int n = in->read(buffer, DescargaBancos::readChunkBytes);
                    if (n < 0)
                        return downloadErrorUnpack;
                    if (n == 0)
                        break;
                    written += n;
                    if (written > c.uncompressedSize) // more than the entry announced: a bomb or damage
                        return downloadErrorUnpack;
                    crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.get()), (uInt) n);
                    if (! out.write(buffer, (size_t) n))
                        return downloadErrorUnpack;
                }
                if (! out.finish())
                    return downloadErrorUnpack;
            }
            if (written != c.uncompressedSize || (std::uint32_t) crc != c.crc)
                return downloadErrorUnpack;
        }
        progress.store((double) (i + 1) / (double) count);
    }
    return stepOk;
}

} // namespace sandrel
