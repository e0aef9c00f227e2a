#!/usr/bin/python3
"""Writes the golden DAW files of tests/export/DawProjectFilesTest.cpp and
BounceGuideTest.cpp: an independent rendering of the file formats over the
fixtures the tests build (the empty plan and the mixed plan below), in
Spanish and in English. The read-me's build banner is the placeholder
@BANNER@, which the tests put in place of the real one.

Run it from this folder after a deliberate format change and review the diff.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def note_name(n):
    return NAMES[n % 12] + str(n // 12 - 2) if 0 <= n <= 127 else ""


EN = {
    "Pista ": "Track ", "capa": "layer", "cortas": "short", "largas": "long", "varias": "several",
    "BOUNCE: ": "BOUNCE: ", " pistas": " tracks",
    " (divididas en largas y cortas)": " (split into long and short)", " (una por parte)": " (one per part)",
    "\nLas notas, como en Cubase: C3 = 60, C-2 = 0.\n": "\nNotes as in Cubase: C3 = 60, C-2 = 0.\n",
    "El vibrato va en el CC": "The vibrato goes on CC",
    " (CC1 dinámica, CC11 expresión).\n\n": " (CC1 dynamics, CC11 expression).\n\n",
    "El vibrato no se exporta.\n": "The vibrato is not exported.\n",
    "La afinación va en el pitch bend, con un rango de +-": "The tuning goes in the pitch bend, with a range of +-",
    " semitonos: pon el mismo en cada patch.\n\n": " semitones: set the same one in every patch.\n\n",
    "La afinación no se exporta.\n\n": "The tuning is not exported.\n\n",
    "PERCUSIÓN QUE SE EXPORTA: ": "PERCUSSION EXPORTED: ",
    "hi-hat cerrado": "closed hi-hat",
    "hi-hat abierto": "open hi-hat",
    "Percusión muda en este género: ": "Percussion silent in this style: ",
    "  (el género elige el set; no es una pista vacía por error)\n":
        "  (the style chooses the set; it is not an empty track by mistake)\n",
    "PISTA": "TRACK", "parte": "part", "notas": "notes", "registro": "register",
    "vel min/med/max": "vel min/avg/max", "articulación": "articulation", "canal": "channel",
    "\nQUÉ HAY QUE HACER EN LA DAW\n": "\nWHAT TO DO IN THE DAW\n",
    "  1. Una pista por línea. En cada una, el patch del instrumento de esa\n":
        "  1. One track per line. On each one, the patch of that part's\n",
    "     parte, con la articulación que indica la guía.\n": "     instrument, with the articulation the guide gives.\n",
    "  2. Las pistas (largo) y (corto) del mismo instrumento son patches\n":
        "  2. The (long) and (short) tracks of the same instrument are different\n",
    "     distintos: eso es lo que permite usar la biblioteca de nota corta en\n":
        "     patches: that is what lets you use the short-note library on\n",
    "     unas y la de sustain en otras, con reverb propia para cada grupo.\n":
        "     some and the sustain one on others, with its own reverb per group.\n",
    "  3. Las keyswitches ya están escritas en el MIDI. No hay que añadirlas.\n":
        "  3. The keyswitches are already written in the MIDI. No need to add them.\n",
    "  -. Las pistas (capa) van DEBAJO de su instrumento: un patch corto\n":
        "  -. The (layer) tracks go BELOW their instrument: a short patch\n",
    "     (spiccato o staccato), unos dB por debajo del largo. Solo tocan en\n":
        "     (spiccato or staccato), a few dB below the long one. They only play\n",
    "     los ataques que lo piden y en las escalas rápidas ligadas.\n":
        "     on the attacks that call for it and on fast slurred scales.\n",
    "  4. Tempo, compás y armadura viajan por sección, cada uno en su tick.\n":
        "  4. Tempo, meter and key signature travel per section, each at its tick.\n",
    "TESSARAN - Proyecto exportado\n\n": "TESSARAN - Exported project\n\n",
    "Archivos:\n  orquesta.mid (Tipo 1, una pista por parte)\n": "Files:\n  orquesta.mid (Type 1, one track per part)\n",
    "  orchestra_reaper.lua (crea las pistas en Reaper)\n": "  orchestra_reaper.lua (creates the tracks in Reaper)\n",
    "  daw_map.csv (una fila por pista: nombre, parte, canal, articulacion,\n  keyswitches, notas y velocidad minima, media y maxima)\n\n":
        "  daw_map.csv (one row per track: name, part, channel, articulation,\n  keyswitches, notes and lowest, average and highest velocity)\n\n",
    "  (crea las pistas con nombre e importa el MIDI)\n": "  (creates the named tracks and imports the MIDI)\n",
    "  El script borra antes las pistas del proyecto abierto; Edit > Undo\n  lo deshace todo de una vez.\n":
        "  The script first deletes the tracks of the open project; Edit > Undo\n  reverts it all in one step.\n",
    "Cubase: File > Import > MIDI File > Import to Project (crea las pistas)\n":
        "Cubase: File > Import > MIDI File > Import to Project (creates the tracks)\n",
    "  Los cambios de tempo van en el MIDI, pero Cubase los ignora al importar\n":
        "  The tempo changes are in the MIDI, but Cubase ignores them when you\n",
    "  o arrastrar a un proyecto abierto si esta marcada su preferencia\n":
        "  import or drag into an open project if its preference\n",
    "  Preferencias > MIDI > Archivo MIDI > Ignorar eventos de la pista de\n":
        "  Preferences > MIDI > MIDI File > Ignore Master Track Events on\n",
    "  tempo al fusionar. Desmarcala, o importa el MIDI en un proyecto nuevo.\n":
        "  Merge is ticked. Untick it, or import the MIDI into a new project.\n",
    "Logic:   File > Import > MIDI File (crea las pistas)\n\n": "Logic:   File > Import > MIDI File (creates the tracks)\n\n",
    "El MIDI va al lado de este LEEME, en la misma carpeta. Si mueves el\n":
        "The MIDI sits next to this LEEME file, in the same folder. If you move\n",
    "script a otro sitio, vuelve a exportarlo: el script lleva dentro la\n":
        "the script elsewhere, export it again: the script carries the path of\n",
    "ruta del MIDI, y si no coincide con el sitio donde esta el fichero,\n":
        "the MIDI inside it, and if that does not match where the file is,\n",
    "Reaper no inserta nada y no avisa.\n\n": "Reaper inserts nothing and gives no warning.\n\n",
    "Despues asigna Gravello Orchestra a cada pista usando daw_map.csv.\n\n":
        "Then assign Gravello Orchestra to each track using daw_map.csv.\n\n",
    "Generado por: ": "Generated by: ",
}

PERCUSSION = ["Bass Drum", "Snare", "Tom1", "Tom2", "hi-hat cerrado", "hi-hat abierto", "Crash", "Ride",
              "Cymbals", "Piatti", "Triangle", "Tam Tam"]
HIT_KINDS = ["Golpe directo", "Golpe fuerte", "Golpe muteado", "Golpe en el borde", "Redoble"]
ARTICULATIONS = {1: "normal", 2: "staccato", 3: "legato", 4: "tremolo", 5: "vibrato", 6: "portamento", 7: "marcato"}
DEFAULT_BASS_DRUM = [36, 38, 41, 45, 48]

# The mixed plan: (name, part, corto, capa, channel, [(pitch, velocity, articulation)], warnings).
MIXED = [
    ("Flautas 1+2", 0, False, False, 1, [(12, 100, 0), (12, 100, 0)], ["aviso a", "aviso a", "aviso b"]),
    ("Violines I (largo)", 11, False, False, 0, [(12, 100, 0), (67, 100, 3), (79, 101, 3)], []),
    ("Violines I (corto)", 11, True, False, 0, [(15, 100, 0), (60, 40, 2), (72, 110, 7)], []),
    ("Violines I (capa)", 11, True, True, 0, [(15, 100, 0), (64, 80, 2)], []),
    ("Órgano \"solo\", 2", 22, False, False, 2, [(48, 64, 1)], []),
    ("Percusión: Bass Drum", 24, False, False, 9, [(36, 90, 1), (36, 120, 1)], []),
]
# Keyswitch notes of the mixed plan's techniques (all others unset): part -> {technique: note}.
TECHNIQUES = {0: {"Legato": 12}, 11: {"Legato": 12, "Long": 13, "Staccato": 15}, 22: {"Pizzicato": 127}}
TECHNIQUE_ORDER = ["Legato", "Long", "Pizzicato", "Staccato", "Con Sordino"]


def summary(part):
    if 24 <= part <= 35:
        assert part == 24
        return "".join(k + "=" + note_name(n) + " " for k, n in zip(HIT_KINDS, DEFAULT_BASS_DRUM))
    return "".join(t + "=" + note_name(TECHNIQUES[part][t]) + " "
                   for t in TECHNIQUE_ORDER if t in TECHNIQUES.get(part, {}))


def counted(notes):
    c = [n for n in notes if n[2] != 0]
    if not c:
        return 0, 0, 0, 0, None, None
    v = [n[1] for n in c]
    p = [n[0] for n in c]
    return len(c), min(v), sum(v) // len(c), max(v), min(p), max(p)


def script(path, tracks, t):
    out = "local midipath = [[" + path + "]]\n"
    out += "reaper.Undo_BeginBlock()\n"
    out += "while reaper.CountTracks(0) > 0 do reaper.DeleteTrack(reaper.GetTrack(0, 0)) end\n"
    names = [tr[0] for tr in tracks] or [t("Pista ") + "1"]
    for i, name in enumerate(names):
        out += "do reaper.InsertTrackAtIndex(%d, false)\n" % i
        out += "  local t = reaper.GetTrack(0, %d)\n" % i
        out += '  reaper.GetSetMediaTrackInfo_String(t, "P_NAME", "%s", true) end\n' % name.replace('"', "'")
    out += "reaper.SetOnlyTrackSelected(reaper.GetTrack(0, 0))\n"
    out += "reaper.InsertMedia(midipath, 0)\n"
    out += 'reaper.Undo_EndBlock("Tessaran - crear proyecto", -1)\n'
    out += "reaper.UpdateArrange()\n"
    return out


def csv_field(text):
    if any(c in text for c in ',"\r\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


def csv(tracks, t):
    out = "track,name,part,channel,articulation,keyswitches,notes,vel_min,vel_avg,vel_max\r\n"
    if not tracks:
        return out + "1,Pista 1,0,0,-,,0,0,0,0\r\n"
    for j, (name, part, corto, capa, channel, notes, _) in enumerate(tracks):
        n, vmin, vavg, vmax, _, _ = counted(notes)
        group = "-" if n == 0 else t("capa") if capa else t("cortas") if corto else t("largas")
        fields = [str(j + 1), name, str(part + 1), str(channel + 1), group, summary(part), str(n), str(vmin),
                  str(vavg), str(vmax)]
        out += ",".join(csv_field(f) for f in fields) + "\r\n"
    return out


def leeme(t):
    pieces = ["TESSARAN - Proyecto exportado\n\n", "Archivos:\n  orquesta.mid (Tipo 1, una pista por parte)\n",
              "  orchestra_reaper.lua (crea las pistas en Reaper)\n",
              "  daw_map.csv (una fila por pista: nombre, parte, canal, articulacion,\n"
              "  keyswitches, notas y velocidad minima, media y maxima)\n\n"]
    out = "".join(t(p) for p in pieces)
    out += "Reaper: Actions > Show action list > ReaScript > orchestra_reaper.lua\n"
    for p in ["  (crea las pistas con nombre e importa el MIDI)\n",
              "  El script borra antes las pistas del proyecto abierto; Edit > Undo\n  lo deshace todo de una vez.\n",
              "Cubase: File > Import > MIDI File > Import to Project (crea las pistas)\n",
              "  Los cambios de tempo van en el MIDI, pero Cubase los ignora al importar\n",
              "  o arrastrar a un proyecto abierto si esta marcada su preferencia\n",
              "  Preferencias > MIDI > Archivo MIDI > Ignorar eventos de la pista de\n",
              "  tempo al fusionar. Desmarcala, o importa el MIDI en un proyecto nuevo.\n",
              "Logic:   File > Import > MIDI File (crea las pistas)\n\n",
              "El MIDI va al lado de este LEEME, en la misma carpeta. Si mueves el\n",
              "script a otro sitio, vuelve a exportarlo: el script lleva dentro la\n",
              "ruta del MIDI, y si no coincide con el sitio donde esta el fichero,\n",
              "Reaper no inserta nada y no avisa.\n\n",
              "Despues asigna Gravello Orchestra a cada pista usando daw_map.csv.\n\n"]:
        out += t(p)
    return out + t("Generado por: ") + "@BANNER@\n"


def guide(tracks, title, split, vibrato, bend, capa, t):
    out = t("BOUNCE: ") + title + "\n" if title else ""
    out += str(len(tracks)) + t(" pistas") + (t(" (divididas en largas y cortas)") if split else t(" (una por parte)"))
    out += t("\nLas notas, como en Cubase: C3 = 60, C-2 = 0.\n")
    out += t("El vibrato no se exporta.\n") if vibrato < 1 else \
        t("El vibrato va en el CC") + str(vibrato) + t(" (CC1 dinámica, CC11 expresión).\n\n")
    out += t("La afinación no se exporta.\n\n") if bend < 1 else \
        t("La afinación va en el pitch bend, con un rango de +-") + str(bend) + t(" semitonos: pon el mismo en cada patch.\n\n")
    # The catalogue's two Spanish percussion names have English texts; the others are the same in both.
    name = lambda i: t(PERCUSSION[i]) if PERCUSSION[i].startswith("hi-hat") else PERCUSSION[i]
    exported = [name(i) for i in range(12) if any(tr[1] == 24 + i and tr[5] for tr in tracks)]
    silent = [name(i) for i in range(12) if name(i) not in exported]
    if exported:
        out += t("PERCUSIÓN QUE SE EXPORTA: ") + ", ".join(exported) + "\n"
    if silent:
        out += t("Percusión muda en este género: ") + ", ".join(silent) + "\n"
        out += t("  (el género elige el set; no es una pista vacía por error)\n")
    out += "\n"

    titles = [t(x) for x in ["PISTA", "parte", "notas", "registro", "vel min/med/max", "articulación", "canal"]]
    titles.append("keyswitches")
    rows = []
    for name, part, corto, capa_, channel, notes, warnings in tracks:
        n, vmin, vavg, vmax, pmin, pmax = counted(notes)
        arts = []
        for nt in notes:
            if nt[2] != 0 and ARTICULATIONS[nt[2]] not in arts:
                arts.append(ARTICULATIONS[nt[2]])
        art = "-" if not arts else arts[0] if len(arts) == 1 else t("varias")
        cells = [name, str(part + 1), str(n), "-" if n == 0 else note_name(pmin) + "-" + note_name(pmax),
                 "%d/%d/%d" % (vmin, vavg, vmax), art, str(channel + 1), summary(part)]
        once = []
        for w in warnings:
            if w not in once:
                once.append(w)
        rows.append((cells, [w + (" (x%d)" % warnings.count(w) if warnings.count(w) > 1 else "") for w in once]))
    widths = [len(x) for x in titles]
    for cells, _ in rows:
        widths = [max(w, len(c)) for w, c in zip(widths, cells)]

    def fmt(cells):
        return " | ".join(c if i == len(cells) - 1 else c.ljust(widths[i]) for i, c in enumerate(cells))

    out += fmt(titles) + "\n" + "-+-".join("-" * w for w in widths) + "\n"
    for cells, warnings in rows:
        out += fmt(cells) + "\n" + "".join("  ! " + w + "\n" for w in warnings)
    steps = ["\nQUÉ HAY QUE HACER EN LA DAW\n",
             "  1. Una pista por línea. En cada una, el patch del instrumento de esa\n",
             "     parte, con la articulación que indica la guía.\n",
             "  2. Las pistas (largo) y (corto) del mismo instrumento son patches\n",
             "     distintos: eso es lo que permite usar la biblioteca de nota corta en\n",
             "     unas y la de sustain en otras, con reverb propia para cada grupo.\n",
             "  3. Las keyswitches ya están escritas en el MIDI. No hay que añadirlas.\n"]
    if capa:
        steps += ["  -. Las pistas (capa) van DEBAJO de su instrumento: un patch corto\n",
                  "     (spiccato o staccato), unos dB por debajo del largo. Solo tocan en\n",
                  "     los ataques que lo piden y en las escalas rápidas ligadas.\n"]
    steps.append("  4. Tempo, compás y armadura viajan por sección, cada uno en su tick.\n")
    return out + "".join(t(s) for s in steps)


def write(name, text, crlf=True):
    data = (text.replace("\n", "\r\n") if crlf else text).encode("utf-8")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


es = lambda s: s
en = lambda s: EN[s]
write("empty_es.lua", script("/música/obra/orquesta.mid", [], es))
write("empty_en.lua", script("/música/obra/orquesta.mid", [], en))
write("empty.csv", csv([], es), crlf=False)
write("empty_es_bounce.txt", guide([], "Tessaran", False, 21, 2, False, es))
write("mixed_es.lua", script("C:\\Users\\Ana\\Documents\\Tessaran\\orquesta.mid", MIXED, es))
write("mixed_es.csv", csv(MIXED, es), crlf=False)
write("mixed_en.csv", csv(MIXED, en), crlf=False)
write("mixed_es_bounce.txt", guide(MIXED, "Tessaran", True, 21, 2, True, es))
write("mixed_en_bounce.txt", guide(MIXED, "", True, 0, 0, False, en))
write("leeme_es.txt", leeme(es))
write("leeme_en.txt", leeme(en))
