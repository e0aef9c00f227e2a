/*
 * Turns a finished track plan into the texts that go with an exported MIDI file and writes them
 * into that file's folder. The builders only return strings; writeDawProjectFiles calls them in
 * turn, writes each result and records the first failure. The Reaper script and the CSV walk the
 * same track list in the same order, so script index i and CSV row i + 1 mean the same track.
 * Keyswitch texts are prepared beforehand, one per part, and looked up by a track's part, so the
 * split and layer tracks of one part show the same text.
 */
#include "export/DawProjectFiles.h"

#include "engine/Catalogues.h"
#include "export/ExportTextFile.h"

#include <algorithm>
#include <cstdint>

namespace daw
{
namespace
{
// The order must match the columns of a percussion map row, since keyswitchSummary pairs name k
// with note k.
constexpr const char* keyswitchHitKinds[percussionHitKindCount] = { "Golpe directo", "Golpe fuerte", "Golpe muteado",
                                                                    "Golpe en el borde", "Redoble" };

bool hasControlCharacter(const std::string& text) noexcept
{
    // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would be
    // negative and pass for control characters.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

/** A Lua quoted string: backslashes and double quotes escaped, control bytes as \ddd. */
std::string luaQuoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"')
        {
            out += '\\';
            out += c;
        }
        else if (byte < 0x20 || byte == 0x7f)
        {
            // The escape has three digits in every case, so a digit that follows in the text is
            // not taken into it: a line feed before "5" gives \0105, which Lua reads as \010 and
            // then 5. The final 0 ends the array for the append below.
            const char digits[] = { '\\', static_cast<char>('0' + byte / 100), static_cast<char>('0' + byte / 10 % 10),
                                    static_cast<char>('0' + byte % 10), 0 };
            out += digits;
        }
        else
            out += c;
    }
    return out + "\"";
}

/** The name of a track in the script: double quotes become single quotes. */
std::string scriptTrackName(std::string name)
{
    // Works on its own copy, so the plan and the CSV keep the double quotes.
    std::replace(name.begin(), name.end(), '"', '\'');
    return name;
}
}

//==============================================================================
CountedNotes countCountedNotes(const engine::NoteList& notes) noexcept
{
    CountedNotes c;
    std::int64_t sum = 0;
    // The start values give way to the first counted note. They are copied to the result only when
    // something was counted, so a track without counted notes reports zeros and not 128 or -1.
    int vMin = 128, vMax = -1, pMin = 127, pMax = 0;
    for (const auto& n : notes)
    {
        if (n.articulation == 0)
            continue;
        ++c.count;
        sum += n.velocity;
        vMin = std::min(vMin, n.velocity);
        vMax = std::max(vMax, n.velocity);
        pMin = std::min(pMin, n.pitch);
        pMax = std::max(pMax, n.pitch);
    }
    if (c.count > 0)
    {
        c.velocityMin = vMin;
        c.velocityMax = vMax;
        // The division drops the fraction: velocities 80, 81 and 81 sum to 242 and give 80. The
        // count check above also keeps this from dividing by zero.
        c.velocityAvg = static_cast<int>(sum / c.count);
        c.pitchMin = pMin;
        c.pitchMax = pMax;
    }
    return c;
}

juce::String reaperScriptFileName() { return "orchestra_reaper.lua"; }
juce::String dawMapFileName() { return "daw_map.csv"; }
juce::String leemeFileName() { return "LEEME.txt"; }

// Date and time are fixed when this source file is compiled, so a build that does not recompile it
// keeps the earlier stamp.
std::string tessaranBuildBanner() { return std::string("Tessaran build ") + __DATE__ + " " + __TIME__ + " partes=36"; }

//==============================================================================
std::string keyswitchSummary(int part, const std::vector<TechniqueList>& techniques, const MapaPercusion& map)
{
    std::string out;
    // Percussion returns before the technique lists are looked at. Part 24 reads row 0 of the map
    // and part 35 row 11.
    if (part >= engine::firstPercussionPart && part < engine::numParts)
    {
        const auto& row = map[static_cast<std::size_t>(part - engine::firstPercussionPart)];
        for (int k = 0; k < percussionHitKindCount; ++k)
            out += std::string(keyswitchHitKinds[k]) + "=" + engine::midiNoteName(row[static_cast<std::size_t>(k)]) + " ";
        return out;
    }
    if (part < 0 || static_cast<std::size_t>(part) >= techniques.size())
        return out;
    // Techniques with a negative note have no keyswitch and are left out. Each entry ends in a
    // space, the last one too.
    for (const auto& t : techniques[static_cast<std::size_t>(part)])
        if (t.note >= 0)
            out += t.name + "=" + engine::midiNoteName(t.note) + " ";
    return out;
}

// Adds an entry even for a part without keyswitches, so that the index stays equal to the part
// number; buildDawMapCsv looks texts up that way.
std::vector<std::string> keyswitchSummaries(const std::vector<TechniqueList>& techniques, const MapaPercusion& map)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(engine::numParts));
    for (int part = 0; part < engine::numParts; ++part)
        out.push_back(keyswitchSummary(part, techniques, map));
    return out;
}

//==============================================================================
std::string luaStringLiteral(const std::string& text)
{
    if (hasControlCharacter(text))
        return luaQuoted(text);
    // The string ends at the first closing bracket of its level; a text ending in "]" plus the
    // level's equals signs would close early too, so the closing must first appear at the end.
    for (std::size_t level = 0;; ++level)
    {
        // For the text a]b] level 0 fails: with ]] appended, the first ]] is at index 3 but the
        // text has 4 characters. Level 1 finds ]=] first at index 4 and gives [=[a]b]]=]. The loop
        // ends because a text cannot hold a closing bracket with more equals signs than it has
        // characters.
        const std::string equals(level, '=');
        const std::string closing = "]" + equals + "]";
        if ((text + closing).find(closing) == text.size())
            return "[" + equals + "[" + text + closing;
    }
}

std::string buildReaperScript(const std::string& midiPath, const std::vector<DawTrack>& tracks, TextTranslator translate)
{
    const std::size_t count = tracks.size();
    // An empty plan still creates one track, because the script selects track 0 before it inserts
    // the MIDI file.
    const std::size_t n = std::max<std::size_t>(count, 1);

    std::string s;
    s += "local midipath = " + luaStringLiteral(midiPath) + "\n";
    s += "reaper.Undo_BeginBlock()\n";
    // Index 0 is deleted repeatedly, since the remaining tracks move up after each deletion. This
    // must come before the insertions, which count from 0, and inside the undo block, so that one
    // undo brings the old tracks back.
    s += "while reaper.CountTracks(0) > 0 do reaper.DeleteTrack(reaper.GetTrack(0, 0)) end\n";
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::string name = i < count ? tracks[i].name : translated(translate, "Pista ") + std::to_string(i + 1);
        const std::string index = std::to_string(i);
        // Rising indices keep the plan order. Each track has its own do ... end block, so the
        // local t ends with it; Lua allows only 200 local variables in one function, which a long
        // plan could otherwise reach.
        s += "do reaper.InsertTrackAtIndex(" + index + ", false)\n";
        s += "  local t = reaper.GetTrack(0, " + index + ")\n";
        s += "  reaper.GetSetMediaTrackInfo_String(t, \"P_NAME\", " + luaQuoted(scriptTrackName(name)) + ", true) end\n";
    }
    // InsertMedia with mode 0 works from the current track, so the first one has to be the only
    // selected track at that moment.
    s += "reaper.SetOnlyTrackSelected(reaper.GetTrack(0, 0))\n";
    s += "reaper.InsertMedia(midipath, 0)\n";
    s += "reaper.Undo_EndBlock(\"Tessaran - crear proyecto\", -1)\n";
    s += "reaper.UpdateArrange()\n";
    return s;
}

//==============================================================================
std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text)
    {
        // An inner quote is written twice: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string buildDawMapCsv(const std::vector<DawTrack>& tracks, const std::vector<std::string>& summaries,
                           TextTranslator translate)
{
    // These column names and the fields array below must stay in the same order. The lines already
    // end in CR LF here, unlike those of the other two texts.
    std::string s = "track,name,part,channel,articulation,keyswitches,notes,vel_min,vel_avg,vel_max\r\n";
    // The placeholder row is the counterpart of the single track that buildReaperScript creates
    // for an empty plan.
    if (tracks.empty())
        return s + "1,Pista 1,0,0,-,,0,0,0,0\r\n";

    for (std::size_t j = 0; j < tracks.size(); ++j)
    {
        const auto& t = tracks[j];
        const auto c = countCountedNotes(t.notes);
        // The layer test comes before the short one because the plan marks its layer tracks as
        // both corto and capa. A track with no counted notes shows "-" whatever its flags.
        const std::string group = c.count == 0 ? std::string("-")
                                  : t.capa     ? translated(translate, "capa")
                                  : t.corto    ? translated(translate, "cortas")
                                               : translated(translate, "largas");
        const std::string summary = t.part >= 0 && static_cast<std::size_t>(t.part) < summaries.size()
                                        ? summaries[static_cast<std::size_t>(t.part)]
                                        : std::string();
        // Part and channel count from 0 in the plan and from 1 in the file, so channel 9 is
        // written as 10.
        const std::string fields[] = { std::to_string(j + 1),
                                       t.name,
                                       std::to_string(t.part + 1),
                                       std::to_string(t.channel + 1),
                                       group,
                                       summary,
                                       std::to_string(c.count),
                                       std::to_string(c.velocityMin),
                                       std::to_string(c.velocityAvg),
                                       std::to_string(c.velocityMax) };
        for (std::size_t f = 0; f < std::size(fields); ++f)
            s += (f == 0 ? "" : ",") + csvField(fields[f]);
        s += "\r\n";
    }
    return s;
}

//==============================================================================
std::string buildLeemeText(TextTranslator translate)
{
    const auto t = [translate](const char* text) { return translated(translate, text); };
    std::string s;
    s += t("TESSARAN - Proyecto exportado\n\n");
    s += t("Archivos:\n  orquesta.mid (Tipo 1, una pista por parte)\n");
    s += t("  orchestra_reaper.lua (crea las pistas en Reaper)\n");
    s += t("  daw_map.csv (una fila por pista: nombre, parte, canal, articulacion,\n"
           "  keyswitches, notas y velocidad minima, media y maxima)\n\n");
    s += "Reaper: Actions > Show action list > ReaScript > orchestra_reaper.lua\n";
    s += t("  (crea las pistas con nombre e importa el MIDI)\n");
    s += t("  El script borra antes las pistas del proyecto abierto; Edit > Undo\n"
           "  lo deshace todo de una vez.\n");
    s += t("Cubase: File > Import > MIDI File > Import to Project (crea las pistas)\n");
    s += t("  Los cambios de tempo van en el MIDI, pero Cubase los ignora al importar\n");
    s += t("  o arrastrar a un proyecto abierto si esta marcada su preferencia\n");
    s += t("  Preferencias > MIDI > Archivo MIDI > Ignorar eventos de la pista de\n");
    s += t("  tempo al fusionar. Desmarcala, o importa el MIDI en un proyecto nuevo.\n");
    s += t("Logic:   File > Import > MIDI File (crea las pistas)\n\n");
    s += t("El MIDI va al lado de este LEEME, en la misma carpeta. Si mueves el\n");
    s += t("script a otro sitio, vuelve a exportarlo: el script lleva dentro la\n");
    s += t("ruta del MIDI, y si no coincide con el sitio donde esta el fichero,\n");
    s += t("Reaper no inserta nada y no avisa.\n\n");
    s += t("Despues asigna Gravello Orchestra a cada pista usando daw_map.csv.\n\n");
    s += t("Generado por: ") + tessaranBuildBanner() + "\n";
    return s;
}

//==============================================================================
DawProjectFilesResult writeDawProjectFiles(const juce::File& midiFile, const std::vector<DawTrack>& tracks,
                                           const std::vector<std::string>& summaries, TextTranslator translate)
{
    DawProjectFilesResult result;
    // This return leaves ok false and failedFile empty, which lets a caller tell a missing MIDI
    // file from a failed write.
    if (! midiFile.existsAsFile())
        return result;

    const auto folder = midiFile.getParentDirectory();
    result.script = folder.getChildFile(reaperScriptFileName());
    const auto csv = folder.getChildFile(dawMapFileName());
    const auto leeme = folder.getChildFile(leemeFileName());

    // The absolute path becomes part of the script, so the script finds the MIDI file only while
    // it stays at that place.
    const std::string script = buildReaperScript(midiFile.getFullPathName().toStdString(), tracks, translate);
    // Each outcome goes into its own variable. Joining the calls with && would skip the later
    // files after a failure.
    const bool scriptOk = writeExportTextFile(result.script, script);
    const bool csvOk = replaceExportFile(csv, buildDawMapCsv(tracks, summaries, translate));
    const bool leemeOk = writeExportTextFile(leeme, buildLeemeText(translate));

    result.ok = scriptOk && csvOk && leemeOk;
    if (! scriptOk)
        result.failedFile = result.script;
    else if (! csvOk)
        result.failedFile = csv;
    else if (! leemeOk)
        result.failedFile = leeme;
    return result;
}
} // namespace daw
