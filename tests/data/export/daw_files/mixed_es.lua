local midipath = [[C:\Users\Ana\Documents\Tessaran\orquesta.mid]]
reaper.Undo_BeginBlock()
while reaper.CountTracks(0) > 0 do reaper.DeleteTrack(reaper.GetTrack(0, 0)) end
do reaper.InsertTrackAtIndex(0, false)
  local t = reaper.GetTrack(0, 0)
  reaper.GetSetMediaTrackInfo_String(t, "P_NAME", "Flautas 1+2", true) end
do reaper.InsertTrackAtIndex(1, false)
  local t = reaper.GetTrack(0, 1)
  reaper.GetSetMediaTrackInfo_String(t, "P_NAME", "Violines I (largo)", true) end
do reaper.InsertTrackAtIndex(2, false)
  local t = reaper.GetTrack(0, 2)
  reaper.GetSetMediaTrackInfo_String(t, "P_NAME", "Violines I (corto)", true) end
do reaper.InsertTrackAtIndex(3, false)
  local t = reaper.GetTrack(0, 3)
  reaper.GetSetMediaTrackInfo_String(t, "P_NAME", "Violines I (capa)", true) end
do reaper.InsertTrackAtIndex(4, false)
  local t = reaper.GetTrack(0, 4)
  reaper.GetSetMediaTrackInfo_String(t, "P_NAME", "Órgano 'solo', 2", true) end
do reaper.InsertTrackAtIndex(5, false)
  local t = reaper.GetTrack(0, 5)
  reaper.GetSetMediaTrackInfo_String(t, "P_NAME", "Percusión: Bass Drum", true) end
reaper.SetOnlyTrackSelected(reaper.GetTrack(0, 0))
reaper.InsertMedia(midipath, 0)
reaper.Undo_EndBlock("Tessaran - crear proyecto", -1)
reaper.UpdateArrange()
