#pragma once
/*  DescargaBancos: the sound-bank download thread object.

    Owned by the processor for its whole life. It fetches the online catalogue,
    downloads the bank archive named there, checks it, unpacks it and installs
    it as a folder of downloaded banks, where the default-bank search finds it.
    The editor starts and cancels it and polls its atomics about every 100 ms.

    This class currently provides the object's lifecycle only: it is built idle
    (state 0, every counter 0), its thread is not started by the constructor,
    and the destructor asks the thread to stop and waits up to 10000 ms.

    Threads: construction and destruction on the message thread; the atomics
    may be read from any thread; installedFolder is read under `lock`.
*/
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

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

class DescargaBancos : public juce::Thread
{
public:
    DescargaBancos();
    ~DescargaBancos() override;

    /** The installed bank folder of this object, empty until one is installed. */
    juce::File getInstalledFolder() const;

    //==============================================================================
    // State read by other threads
    std::atomic<int> state { downloadIdle };
    std::atomic<int> errorCode { 0 };
    std::atomic<std::int64_t> bytesDownloaded { 0 };
    std::atomic<std::int64_t> bytesTotal { 0 };
    std::atomic<double> progress { 0.0 };

private:
    void run() override;

    juce::CriticalSection lock;
    juce::File installedFolder;

    JUCE_DECLARE_NON_COPYABLE(DescargaBancos)
};

} // namespace sandrel
