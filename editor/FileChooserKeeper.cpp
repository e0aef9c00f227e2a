/*
 * Keeps each launched file chooser alive in a process-wide list until its dialog has answered.
 * launch() moves the chooser into the list and opens it; the result handler runs the caller's
 * callback, then posts a task that takes the chooser out by its address. Once the list has been
 * destroyed existing() returns null, so a late task does nothing.
 */
#include "editor/FileChooserKeeper.h"

#include <algorithm>
#include <vector>

namespace
{
/** The list; deleted with the framework's other shutdown objects. */
class KeptChoosers : private juce::DeletedAtShutdown
{
public:
    static KeptChoosers& get()
    {
        if (instance == nullptr)
            instance = new KeptChoosers();
        return *instance;
    }

    static KeptChoosers* existing() noexcept { return instance; }

    ~KeptChoosers() override { instance = nullptr; }

    juce::FileChooser* keep(std::unique_ptr<juce::FileChooser> chooser)
    {
        choosers.push_back(std::move(chooser));
        return choosers.back().get();
    }

    void release(const juce::FileChooser* chooser)
    {
        const auto found = std::find_if(choosers.begin(), choosers.end(),
                                        [chooser](const auto& kept) { return kept.get() == chooser; });
        if (found == choosers.end())
            return;
        // Moved out first, so nothing reaches the list while the chooser is deleted.
        auto doomed = std::move(*found);
        choosers.erase(found);
    }

    int size() const noexcept { return (int) choosers.size(); }

private:
    KeptChoosers() = default;

    static inline KeptChoosers* instance = nullptr;
    std::vector<std::unique_ptr<juce::FileChooser>> choosers;
};
}

namespace fileChooserKeeper
{
void launch(std::unique_ptr<juce::FileChooser> chooser, int flags, Callback callback, juce::Component* owner)
{
    if (chooser == nullptr)
        return;

    auto* kept = KeptChoosers::get().keep(std::move(chooser));
    // Kept apart from the guard, because a null SafePointer alone cannot tell a caller without an
    // owner from one whose owner was deleted.
    const bool guarded = owner != nullptr;
    juce::Component::SafePointer<juce::Component> guard(owner);

    kept->launchAsync(flags, [callback = std::move(callback), guarded, guard](const juce::FileChooser& finished) {
        if (callback && (! guarded || guard != nullptr))
            callback(finished);

        const auto* done = &finished;
        // Posted, not done here: the chooser is still reporting its result, and releasing it now
        // would destroy it with its own code on the call stack.
        juce::MessageManager::callAsync([done] {
            if (auto* list = KeptChoosers::existing())
                list->release(done);
        });
    });
}

int numKept()
{
    if (auto* list = KeptChoosers::existing())
        return list->size();
    return 0;
}
}
