local midipath = [[/música/obra/orquesta.mid]]
reaper.Undo_BeginBlock()
while reaper.CountTracks(0) > 0 do reaper.DeleteTrack(reaper.GetTrack(0, 0)) end
do reaper.InsertTrackAtIndex(0, false)
  local t = reaper.GetTrack(0, 0)
  reaper.GetSetMediaTrackInfo_String(t, "P_NAME", "Track 1", true) end
reaper.SetOnlyTrackSelected(reaper.GetTrack(0, 0))
reaper.InsertMedia(midipath, 0)
reaper.Undo_EndBlock("Tessaran - crear proyecto", -1)
reaper.UpdateArrange()
