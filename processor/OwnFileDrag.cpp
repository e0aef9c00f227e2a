#include "processor/OwnFileDrag.h"

namespace
{
struct Outgoing
{
    juce::Array<juce::File> files;
    int serial = 0;
    bool running = false;
    juce::uint32 startedAt = 0;
    ownFileDrag::Performer performer;
};

Outgoing& outgoing()
{
    static Outgoing state;
    return state;
}
}

int ownFileDrag::begin(const juce::StringArray& files)
{
    auto& state = outgoing();
    state.files.clear();
    for (const auto& path : files)
        if (juce::File::isAbsolutePath(path))
            state.files.add(juce::File(path));
    state.running = true;
    state.startedAt = juce::Time::getMillisecondCounter();
    return ++state.serial;
}

void ownFileDrag::finish(int serial)
{
    auto& state = outgoing();
    if (serial != state.serial)
        return; // the end of an older drag
    state.running = false;
    state.files.clear();
}

bool ownFileDrag::isOwn(const juce::StringArray& files)
{
    auto& state = outgoing();
    if (! state.running)
        return false;
    if (juce::Time::getMillisecondCounter() - state.startedAt > forgottenAfterMs)
    {
        finish(state.serial);
        return false;
    }
    for (const auto& path : files)
        if (juce::File::isAbsolutePath(path) && state.files.contains(juce::File(path)))
            return true;
    return false;
}

void ownFileDrag::setPerformer(Performer performer) { outgoing().performer = std::move(performer); }

bool ownFileDrag::dragOut(const juce::StringArray& files, juce::Component& source)
{
    if (files.isEmpty())
        return false;
    auto& state = outgoing();
    const int serial = begin(files);
    if (state.performer)
    {
        const auto performer = state.performer; // the performer may replace itself
        const bool started = performer(files, source);
        finish(serial);
        return started;
    }
    // The framework's drag needs the window's peer and a mouse event in progress. Let go over
    // this window, the framework reports the end of the drag before it hands the drop over
    // (posted as a message): the drag counts as running until a while after that message.
    const auto ended = [serial] { juce::Timer::callAfterDelay(endGraceMs, [serial] { finish(serial); }); };
    if (source.getPeer() == nullptr || ! juce::DragAndDropContainer::performExternalDragDropOfFiles(files, false, &source, ended))
    {
        finish(serial);
        return false;
    }
    return true;
}
