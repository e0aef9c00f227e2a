#pragma once
/*  DescargaBancos: the sound-bank download thread object.

    Owned by the processor for its whole life. One run fetches the online
    catalogue, downloads the bank archive its first entry names, checks the
    archive's size and SHA-256, unpacks it into a fresh temporary folder and
    swaps that in for the previous version of the bank, keeping a backup until
    the new folder and its ".instalado" marker are in place. The default-bank
    search then finds the bank (findInstalledBankFolder). Every failure leaves
    the previously installed bank as it was and ends in state 6 with a
    DownloadError; a cancel ends in state 7. The object reports through numbers
    only: the texts about a download belong to the editor.

    Files, with base = getBankBaseFolder() and c = the bank's folder name:
        base/c.zip.part     the archive while it is downloaded and verified
        base/.c.nuevo       the folder the archive is unpacked into
        base/.c.viejo       the previous bank during the swap
        base/c              the installed bank, base/c/.instalado its marker (JSON)

    The catalogue address is KESTRIX_CATALOGO when it is set and not empty,
    otherwise the maker's built-in address. Addresses may be http, https or
    file URLs.

    Threads: construction, destruction, start, cancel, isBusy and
    getInstalledFolder on the message thread; the atomics may be read from any
    thread. Every long step (catalogue, download, hash, unpack) notices a
    cancel within 64 KiB or 100 ms, and a cancel also aborts a network read
    that is blocked waiting for the server, so the destructor's wait always
    ends with a cooperative stop.
*/
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace sandrel
{

/** Where a download stands (the value of DescargaBancos::state). */
enum DownloadState
{
    downloadIdle = 0,
    downloadCatalogue = 1,
    downloadDownloading = 2,
    downloadVerifying = 3,
    downloadInstalling = 4,
    downloadInstalled = 5,
    downloadFailed = 6,
    downloadCancelled = 7
};

/** Why a download failed (the value of DescargaBancos::errorCode in state 6). */
enum DownloadError
{
    downloadErrorNone = 0,
    downloadErrorUnreachable = 1, // no catalogue text or archive stream, an HTTP status but 200, a network error
    downloadErrorCatalogue = 2,   // the catalogue is not usable
    downloadErrorDiskSpace = 3,   // not enough free space, or writing the archive failed
    downloadErrorSize = 4,        // the archive's size differs from the catalogue's
    downloadErrorHash = 5,        // the archive's SHA-256 differs from the catalogue's
    downloadErrorUnpack = 6,      // a bad or unsafe entry, an extraction error, or no entry at all
    downloadErrorReplace = 7      // the archive file could not be created, or the bank folder not replaced
};

class DescargaBancos : public juce::Thread, private juce::Thread::Listener
{
public:
    DescargaBancos();

    /** Cancels a running download and waits up to 10000 ms for the thread. */
    ~DescargaBancos() override;

    //==============================================================================
    // Control (message thread)

    /** Starts a download; does nothing while one is busy or the thread still runs. */
    void start();

    /** Asks the thread to stop; it ends in state 7 when it notices. */
    void cancel();

    /** True while state is 1..4. */
    bool isBusy() const;

    /** The bank folder installed by this object, empty until one is installed. */
    juce::File getInstalledFolder() const;

    /** Called on the message thread soon after a bank was installed (state 5), with its
        folder. The owner loads the new bank there at once when the player was reading from
        the folder just replaced: the previous bank's files are gone from their paths. Set it
        before start; it is never called after the destructor has begun. */
    std::function<void(const juce::File&)> onInstalled;

    //==============================================================================
    // State read by other threads
    std::atomic<int> state { downloadIdle };
    std::atomic<int> errorCode { downloadErrorNone };
    std::atomic<std::int64_t> bytesDownloaded { 0 };
    std::atomic<std::int64_t> bytesTotal { 0 };
    std::atomic<double> progress { 0.0 };

    //==============================================================================
    // Limits
    static constexpr int connectionTimeoutMs = 20000;
    static constexpr int maxRedirects = 5;
    static constexpr int readChunkBytes = 65536;
    static constexpr int archiveWriteBufferBytes = 1048576;
    static constexpr std::int64_t maxCatalogueBytes = 1048576;
    static constexpr std::int64_t maxUnpackedBytes = 8LL * 1024 * 1024 * 1024;
    static constexpr int maxArchiveEntries = 100000;

private:
    class Connection;
    friend class Connection;

    void run() override;
    void exitSignalSent() override;
    int runSteps();
    int fetchCatalogue(juce::String& text);
    int download(const juce::String& url, const juce::File& partFile, std::int64_t expectedBytes);
    int hashFile(const juce::File& file, juce::String& hexHash);
    int unpack(const juce::File& archive, const juce::File& destination);
    int swapIn(const juce::File& newBank, const juce::File& target, const juce::File& backup, const juce::File& temporary,
               const juce::String& markerText);

    bool swapStarted = false; // download thread only

    juce::CriticalSection lock; // guards installedFolder
    juce::File installedFolder;

    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true); // cleared by the destructor

    juce::CriticalSection streamLock;                // guards activeWebStream
    juce::WebInputStream* activeWebStream = nullptr; // the network stream being read, aborted by cancel

    JUCE_DECLARE_NON_COPYABLE(DescargaBancos)
};

//==============================================================================
// The checks of one run, as pure functions (any thread).

/** The catalogue address: KESTRIX_CATALOGO when set and not empty, else the built-in one. */
juce::String bankCatalogueAddress();

/** The bank folder name for a catalogue's "carpeta": File::createLegalFileName of it, or an
    empty string when that is empty, starts with "." or "~", or does not name a child of
    `base` directly inside it. */
juce::String legalBankFolderName(const juce::String& carpeta, const juce::File& base);

/** True when an archive entry name (as stored) may be unpacked: not empty, no drive letter or
    colon, not absolute, no "." or ".." step, no "~" at its start, no empty step, no control
    character, and no step named ".instalado" (any case); backslashes count as separators. */
bool isSafeArchiveEntryName(const juce::String& name);

/** Unpacks a downloaded archive into an existing empty folder, the install's step 8. Every entry
    is checked before anything is written: a name that is ill-formed UTF-8 or unsafe
    (isSafeArchiveEntryName), names that collide (the same name twice, or names that differ only
    in letter case), links, encryption, unknown methods, sizes past the budget. Every byte is
    checked as written, and each file's size and CRC-32 against the archive's. Returns 0 when
    done, -1 when `shouldStop` asked to stop, else downloadErrorUnpack; `progress` gets the
    fraction of entries done. Any thread; it only writes inside `destination`. */
int unpackBankArchive(const juce::File& archive, const juce::File& destination, const std::function<bool()>& shouldStop,
                      std::atomic<double>& progress);

/** True when freeBytes covers 2.2 times the archive (archiveBytes x 22 / 10, truncated),
    computed without overflow for any 64-bit archiveBytes. */
bool hasRoomForArchive(std::int64_t freeBytes, std::int64_t archiveBytes);

} // namespace sandrel
