/*
 * Builds the text report of a generation in both interface languages and measures the size of the
 * stored project for its last line. Small functions each return one block of text, translated as
 * they run, so the same code gives either language. writeGenerationReport joins the blocks twice,
 * keeps the second text in reportOther and ties it to the first by a fingerprint;
 * showReportInCurrentLanguage swaps the two while that tie holds. The size comes from
 * projectTextLength, which remembers the text length of each variation between calls.
 */
#include "processor/GenerationReport.h"

#include "engine/AnalysisReport.h"
#include "engine/Catalogues.h"
#include "engine/Scales.h"
#include "processor/Catalogue.h"
#include "processor/GenerationDriver.h"
#include "processor/ReportHeader.h"
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include <cmath>

using namespace tessaran;

namespace
{
std::string t(const char* spanish) { return translateText(spanish); }
std::string t(const std::string& spanish) { return translateText(spanish.c_str()); }

int percent(double value) { return static_cast<int>(std::round(value * 100.0)); }

/** Parts of `score` with at least one note starting in [from, to). */
int soundingParts(const engine::Score& score, long long from, long long to)
{
    int count = 0;
    for (const auto& part : score)
        for (const auto& note : part)
            if (note.start >= from && note.start < to)
            {
                ++count;
                break;
            }
    return count;
}
}

namespace tessaran
{
std::string ensembleText(bool fullOrchestra, int style)
{
    if (fullOrchestra)
        return t("completa (24 partes, 16 canales)");
    return t("del género (") + std::to_string(engine::styleEnsemble(style).size()) + t(" partes)");
}

std::string developmentPlanText(const engine::Form& form, const engine::FormTimeline& timeline, const engine::Score& score,
                                int melodyScale, int ppq, int numerator, int denominator)
{
    // Kept in Spanish and translated on use: translated static strings would stay in the language
    // of the first call. The labels follow the section's position alone, so the fifth section (i =
    // 4) shows the first pair again.
    static const char* const themes[4] = { "tema literal", "contorno invertido", "secuencia", "retrógrado alterno" };
    static const char* const rhythms[4] = { "ritmo original", "aumentación", "fragmentación", "ritmo mixto" };
    const auto dynamics = engine::dynamicNames();

    // One bar of the melody's own metre measures the section spans here.
    const long long barTicks = std::max<long long>(1, static_cast<long long>(ppq < 1 ? engine::defaultPpq : ppq)
                                                          * (numerator < 1 ? 4 : numerator) * 4
                                                          / (denominator < 1 ? 4 : denominator));

    std::string out = t("Plan de desarrollo:\n");
    long long barsSoFar = 0;
    for (size_t i = 0; i < form.sections.size(); ++i)
    {
        const auto& section = form.sections[i];
        // The timeline may have fewer entries than the form has sections. Such a section is listed
        // without tempo and metre, and its key comes from its transposition alone.
        const engine::TimelineEntry* entry = i < timeline.entries.size() ? &timeline.entries[i] : nullptr;

        out += "  " + t(section.name) + ": " + t(themes[i % 4]) + " + " + t(rhythms[i % 4]);
        if (section.dyn > 0 && static_cast<size_t>(section.dyn) < dynamics.size())
            out += " [" + dynamics[static_cast<size_t>(section.dyn)] + "]";
        if (entry != nullptr)
            out += " \xc2\xb7 " + std::to_string(entry->bpm) + " bpm";
        if (entry != nullptr && (section.meterNum > 0 || section.meterDen > 0))
            out += " \xc2\xb7 " + std::to_string(entry->numerator) + "/" + std::to_string(entry->denominator);

        // The key is written only when the section is transposed or its scale differs from the
        // melody's; the mode remark needs a different scale.
        const int q = form.scaleForSection(static_cast<int>(i), melodyScale);
        if (section.transp != 0 || q != melodyScale)
        {
            const int sectionKey = entry != nullptr ? entry->key : engine::pitchClassOf(section.transp);
            out += " \xc2\xb7 " + t(engine::pitchClassName(sectionKey)) + (engine::isMinorScale(q) ? "m" : "");
        }
        if (q != melodyScale)
            out += engine::isMinorScale(q) ? t(" (modo paralelo: menor)") : t(" (modo paralelo: mayor)");
        if (section.solo >= 0)
            out += t(" [solo ") + partLabel(section.solo).toStdString() + "]";

        // The sum already includes this section, so its start is found by subtracting it again.
        // With 1920 ticks per bar and sections of 4 and 8 bars, the second spans 7680 to 23040.
        barsSoFar += section.bars;
        const int parts = soundingParts(score, barTicks * (barsSoFar - section.bars), barTicks * barsSoFar);
        out += " \xc2\xb7 " + std::to_string(parts) + t(" partes") + "\n";
    }
    return out;
}

std::string qualityLine(const engine::ArrangementQuality& q)
{
    // The word is chosen from the unrounded value, so 0.716 is printed as 72% and still reads
    // "balanced".
    const char* word = q.polifonia >= 0.72 ? "tutti" : (q.polifonia <= 0.42 ? "air" : "balanced");
    return t("Calidad orquestal: ") + std::to_string(percent(q.total)) + "%" + t(" (claridad ")
           + std::to_string(percent(q.claridad)) + "%" + t(", densidad ") + std::to_string(percent(q.densidad)) + "%"
           + t(", registro ") + std::to_string(percent(q.equilibrioRegistro)) + "%" + t(", desarrollo ")
           + std::to_string(percent(q.desarrollo)) + "%" + t(", polifonía ") + std::to_string(percent(q.polifonia)) + "%"
           + t(", familias ") + std::to_string(percent(q.familias)) + "%" + t(", textura ") + word + ")\n";
}

std::string importedMaterialText(int importedTracks, bool useImported, int placedTracks)
{
    if (importedTracks <= 0)
        return {};
    std::string out = t("\nMaterial propio del MIDI importado: ") + std::to_string(importedTracks) + t(" capas, ");
    if (useImported)
    {
        out += std::to_string(placedTracks) + t(" reincorporadas a la orquestación");
        // With 9 imported tracks and 7 placed, the text adds that 2 found no place.
        if (placedTracks < importedTracks)
            out += " (" + std::to_string(importedTracks - placedTracks) + t(" sin sitio: la plantilla tiene 24 partes)");
    }
    else
    {
        out += t("no se usan en esta generación");
    }
    return out + "\n";
}

int projectWeightKb(const juce::String& xmlText) { return projectWeightKbOfLength(xmlText.length()); }

int projectWeightKbOfLength(juce::int64 textLength)
{
    if (textLength <= 0)
        return 0;
    // Adding 0.5 before the cut rounds to the nearest KB: 1536 characters give 2, 512 give 1, and
    // a text of 500 gives 0.
    return static_cast<int>(static_cast<double>(textLength) / 1024.0 + 0.5);
}
} // namespace tessaran

//==============================================================================
void TessaranProcessor::writeGenerationReport(const GenerationRun& run)
{
    // finishGeneration already holds this lock when it calls; juce::CriticalSection lets the same
    // thread enter again.
    const ScopedStateLock lock(stateLock);

    // Everything but the project weight, in the language tr() gives on this thread.
    const auto body = [this, &run] {
        const auto chordLines = sectionChordLines(run.form, run.key, run.chords, run.ppq, run.numerator, run.denominator);
        std::string text = buildReportHeader(
            engine::styleName(generationSettings.style), run.form, run.key, chordLines, generationSettings.tempo,
            timeline.totalSeconds, ensembleText(generationSettings.fullOrchestra, generationSettings.style), melody.scale);
        text += developmentPlanText(run.form, timeline, score, melody.scale, run.ppq, run.numerator, run.denominator);
        text += qualityLine(quality);
        text += importedMaterialText(static_cast<int>(importedParts.size()), generationSettings.useImported, placedImportedCount);
        if (! score.empty())
            text += engine::buildAnalysisReport(score, quality, currentForm, engine::computePartStats(score, engine::partTable),
                                                translateText);
        return text;
    };

    // The same report in the other language, so that a project opened later in that language
    // shows it there (it is stored with the project).
    const bool english = isUsingEnglish();
    report = body();
    {
        const ScopedThreadLanguage other(! english);
        reportOther.text = body();
    }
    reportOther.isEnglish = ! english;

    // The stored project holds the report written so far, in both languages.
    const int kb = projectWeightKbOfLength(projectTextLength());
    const auto weightLine = [kb] { return t("\nPeso del proyecto al guardar: ") + std::to_string(kb) + " KB\n"; };
    report += weightLine();
    {
        const ScopedThreadLanguage other(! english);
        reportOther.text += weightLine();
    }
    // Taken last, because the weight line above still changes the report; an earlier fingerprint
    // would not match and the swap would be refused.
    reportOther.of = reportFingerprint(report);
}

void TessaranProcessor::showReportInCurrentLanguage()
{
    // Nothing changes when there is no second text, when it is not in the current language, or
    // when the report has been altered since the two were tied together.
    const ScopedStateLock lock(stateLock);
    if (reportOther.text.empty() || reportOther.isEnglish != isUsingEnglish() || reportFingerprint(report) != reportOther.of)
        return;
    std::swap(report, reportOther.text);
    reportOther.isEnglish = ! reportOther.isEnglish;
    // The fingerprint must belong to the text now in report, so that a later change of language
    // can swap back.
    reportOther.of = reportFingerprint(report);
}

namespace tessaran
{
std::uint64_t reportFingerprint(const std::string& text) noexcept
{
    std::uint64_t hash = 1469598103934665603ull;
    // Read as unsigned char: a signed one would turn the bytes of accented letters into negative
    // values and alter the upper bits of the hash.
    for (const unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}
} // namespace tessaran

namespace
{
/** A 64-bit fingerprint of a run of ints, one multiply per value. */
struct WordHash
{
    std::uint64_t value = 1469598103934665603ull;
    void mix(std::int64_t v) noexcept
    {
        value = (value ^ static_cast<std::uint64_t>(v)) * 1099511628211ull;
        // A multiplication carries differences only towards higher bits; this shift brings them
        // back down to the lower ones.
        value ^= value >> 29;
    }
};
}

juce::int64 TessaranProcessor::projectTextLength() const
{
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
    const juce::ValueTree tree = writeProjectTree(false);
    if (! tree.isValid())
        return 0;
    juce::int64 length = tree.toXmlString().length();
    if (variationScores.empty())
        return length;

    // Every element under the root adds a line break and its own text two spaces in,
    // the same whatever its neighbours (the root always has other elements): so each
    // variation's share is the growth of a small tree that takes it.
    juce::ValueTree probe("x");
    // The extra child gives the root its opening and closing tags from the start, so a variation
    // added later contributes only its own text.
    probe.appendChild(juce::ValueTree("y"), nullptr);
    const juce::int64 probeLength = probe.toXmlString().length();

    std::vector<std::pair<std::uint64_t, juce::int64>> measured;
    measured.reserve(variationScores.size());
    for (size_t l = 0; l < variationScores.size(); ++l)
    {
        WordHash hash;
        // Whatever affects the length of the variation's text has to enter the hash, here or in
        // the loops below. Otherwise a changed variation would be given the length of its earlier
        // state.
        const juce::String head = writeVariationTree(l, false).toXmlString();
        hash.mix(head.hashCode64());
        hash.mix(head.length());
        for (const auto& part : variationScores[l])
        {
            // The size marks where a part ends, so the same notes split differently between parts
            // give another sequence.
            hash.mix(static_cast<std::int64_t>(part.size()));
            for (const auto& n : part)
            {
                hash.mix(n.pitch);
                hash.mix(n.start);
                hash.mix(n.duration);
                hash.mix(n.velocity);
                hash.mix(n.part);
                hash.mix(n.articulation);
            }
        }
        if (l < variationLanes.size())
            for (const auto& lane : variationLanes[l])
            {
                hash.mix(static_cast<std::int64_t>(lane.size()) + 1);
                for (const auto& e : lane)
                {
                    hash.mix(e.tick);
                    hash.mix(e.controller);
                    hash.mix(e.value);
                    hash.mix(e.part);
                }
            }

        juce::int64 share = -1;
        // Looks in the list left by the previous call. Only a variation not found there is written
        // out in full, which is the costly step.
        for (const auto& known : variationTextLengths)
            if (known.first == hash.value)
                share = known.second;
        if (share < 0)
        {
            // A ValueTree is a handle to shared data, so a real copy is needed: appending to probe
            // itself would leave this variation in the measurement of the next, while probeLength
            // stayed the same.
            juce::ValueTree withVariation = probe.createCopy();
            withVariation.appendChild(writeVariationTree(l, true), nullptr);
            share = withVariation.toXmlString().length() - probeLength;
        }
        measured.push_back({ hash.value, share });
        length += share;
    }
    // Replacing the list, not adding to it, drops variations that no longer exist and keeps one
    // entry per current variation.
    variationTextLengths = std::move(measured);
    return length;
}
