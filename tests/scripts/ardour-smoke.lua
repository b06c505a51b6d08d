-- Ardour session steps of the Ardour smoke test (run by ardour-smoke.sh through ardour7-lua).
--
-- K307_STEP selects the step; every step runs in a fresh ardour7-lua process on the "None (Dummy)" backend:
--   record  new 48 kHz session, one stereo track per format with the plug-in at its defaults, a short take
--           recorded from the backend's generator on both tracks; saved
--   default the takes are replaced by the test signal; each track is bounced with its processing and
--           measured; Output, Polarity Flip and DLY FB are then set through Ardour's controls; saved
--   reload  the saved session is opened again; the VST3 controls are read back and both tracks are
--           bounced and measured once more
--   export  the session with the plug-in at its defaults is opened at the engine buffer size
--           K307_EXPORT_BUFFERS and exported (the master bus, the other format's track muted) twice per
--           format: from the sine's first sample on, and from the session start (half a second of silence,
--           then the sine); the exported files are measured. Nothing is saved.
-- Measurements go to K307_RESULTS (one "key value" line each); the shell script compares them.
-- Other settings: K307_SESSION (session folder), K307_VST3_DIR (folder holding the VST3 bundle),
-- K307_LV2_URI, K307_SIGNAL_ONSET (first sample of the sine in the test signal), K307_EXPORT_DIR (folder of
-- the exported files), K307_EXPORT_BUFFERS (the engine's buffer size), K307_EXPORT_PRESET (the id of the
-- export preset).

local step = assert(os.getenv("K307_STEP"), "K307_STEP not set")
local sessionDir = assert(os.getenv("K307_SESSION"), "K307_SESSION not set")
local resultsPath = assert(os.getenv("K307_RESULTS"), "K307_RESULTS not set")
local lv2Uri = assert(os.getenv("K307_LV2_URI"), "K307_LV2_URI not set")
local onset = tonumber(os.getenv("K307_SIGNAL_ONSET") or "24000")
-- Ardour names the session's media folder after the session folder; the snapshot gets the same name.
local sessionName = sessionDir:match("([^/]+)/*$")
local sampleRate = 48000
local formats = { "LV2", "VST3" }

local results = assert(io.open(resultsPath, "a"))
local function result(key, value)
  results:write(key .. " " .. tostring(value) .. "\n")
  results:flush()
  print(key, value)
end

local function fail(message)
  result("error", message)
  results:close()
  error(message)
end

ARDOUR.config():set_plugin_path_vst3(assert(os.getenv("K307_VST3_DIR"), "K307_VST3_DIR not set"))
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if backend:isnil() then fail("no dummy backend") end
backend:set_device_name("Sine Wave")

local function waitFor(condition, seconds)
  for _ = 1, math.floor(seconds * 50) do
    if condition() then return true end
    ARDOUR.LuaAPI.usleep(20000)
  end
  return condition()
end

local function trackNamed(name)
  local route = Session:route_by_name(name)
  if route:isnil() or route:to_track():isnil() then fail("no track " .. name) end
  return route:to_track()
end

local function pluginOf(track)
  local processor = track:nth_plugin(0)
  if processor:isnil() then fail("no plug-in on track " .. track:name()) end
  return processor
end

-- Ardour's control of a plug-in parameter: VST3 parameters by name, LV2 parameters (patch properties) by the
-- parameter ID at the end of the property URI.
local function controlOf(processor, format, name, lv2Id)
  local automatable = processor:to_automatable()
  for parameter in automatable:all_automatable_params():iter() do
    local control = automatable:automation_control(parameter, false)
    if not control:isnil() then
      local controlName = control:name()
      if (format == "VST3" and controlName == name)
         or (format == "LV2" and controlName:sub(-#lv2Id - 1) == ":" .. lv2Id) then
        return control
      end
    end
  end
  fail("no control " .. name .. " on the " .. format .. " plug-in")
end

-- The parameters the test sets: value as Ardour's control of each format takes it (LV2 properties in the
-- parameter's own units, VST3 parameters normalised). Output -6 dB on its skewed range (skew 0.8, centred).
local settings = {
  { name = "Output", id = "bv_k307_output_sldr", lv2 = -6.0, vst3 = (1 - (6 / 18) ^ 0.8) / 2 },
  { name = "Polarity Flip", id = "bv_k307_pol_btn", lv2 = 1.0, vst3 = 1.0 },
  { name = "DLY FB", id = "bv_k307_decifb_sldr", lv2 = 37.0, vst3 = 0.37 },
}

-- The test signal: silence, then a -12 dBFS 1 kHz sine from sample `onset` on.
local amplitude = 10 ^ (-12 / 20)
local function signalAt(i)
  if i < onset then return 0.0 end
  return amplitude * math.sin(2 * math.pi * 1000 * (i - onset) / sampleRate)
end

-- Replaces the samples of a recorded take (a 32-bit float WAVE file) in place, keeping its length.
local function replaceTake(path)
  local file = io.open(path, "r+b")
  if not file then fail("cannot open take " .. path) end
  local header = file:read(12)
  if not header or header:sub(1, 4) ~= "RIFF" or header:sub(9, 12) ~= "WAVE" then
    fail("not a WAVE file: " .. path)
  end
  local dataBytes
  while true do
    local chunk = file:read(8)
    if not chunk or #chunk < 8 then break end
    local id, size = chunk:sub(1, 4), string.unpack("<I4", chunk, 5)
    if id == "fmt " then
      local format = file:read(size + size % 2)
      local tag, channels, _, _, _, bits = string.unpack("<I2I2I4I4I2I2", format)
      if tag ~= 3 or channels ~= 1 or bits ~= 32 then fail("take is not mono 32-bit float: " .. path) end
    elseif id == "data" then
      dataBytes = size
      break
    else
      file:seek("cur", size + size % 2)
    end
  end
  if not dataBytes then fail("no sample data in " .. path) end
  local count = dataBytes // 4
  local parts = {}
  for i = 0, count - 1 do
    parts[#parts + 1] = string.pack("<f", signalAt(i))
    if #parts == 4096 then
      file:write(table.concat(parts))
      parts = {}
    end
  end
  file:write(table.concat(parts))
  file:close()
  return count
end

-- Bounces a track with its processing (up to the main outs) and measures the bounced region.
local function bounceAndMeasure(track, prefix)
  local length = 0
  for region in track:playlist():region_list():iter() do
    length = math.max(length, (region:position() + region:length()):samples())
  end
  if length < onset + 1.5 * sampleRate then fail("take on " .. track:name() .. " too short: " .. length) end

  local bounced = track:bounce_range(0, length, ARDOUR.InterThreadInfo(), track:main_outs(), false, "bounce")
  if bounced:isnil() then fail("bounce of " .. track:name() .. " failed") end
  local readable = bounced:to_audioregion():to_readable()
  local total = readable:readable_length()
  result(prefix .. "_samples", total)

  local buffer = ARDOUR.DSP.DspShm(8192)
  local steadyFrom, steadyTo = onset + sampleRate, total - math.floor(0.05 * sampleRate)
  local nonFinite, firstSound, correlation = 0, -1, 0.0
  local levels = {}
  for channel = 0, readable:n_channels() - 1 do
    local position, squares, count = 0, 0.0, 0
    repeat
      local got = readable:read(buffer:to_float(0), position, 8192, channel)
      local data = buffer:to_float(0):array()
      for i = 1, got do
        local x, n = data[i], position + i - 1
        if x ~= x or x == math.huge or x == -math.huge then
          nonFinite = nonFinite + 1
        else
          if firstSound < 0 and math.abs(x) > 0.01 then firstSound = n end
          if n >= steadyFrom and n < steadyTo then
            squares = squares + x * x
            count = count + 1
            correlation = correlation + x * signalAt(n)
          end
        end
      end
      position = position + got
    until got < 8192
    levels[#levels + 1] = count > 0 and 10 * math.log(squares / count, 10) or -200
  end
  local mean = 0
  for _, level in ipairs(levels) do mean = mean + level / #levels end
  result(prefix .. "_channels", #levels)
  result(prefix .. "_nonfinite", nonFinite)
  result(prefix .. "_rms_db", string.format("%.4f", mean))
  result(prefix .. "_first_sound", firstSound)
  result(prefix .. "_polarity", correlation >= 0 and 1 or -1)
end

-- Level of an exported 32-bit float WAVE file over the samples [from, to) of each channel (to < 0: up to 50 ms
-- before the end): the mean of the channels' RMS levels in dB, the channel count and the length.
local function measureExport(path, from, to)
  local file = io.open(path, "rb")
  if not file then fail("no exported file " .. path) end
  local data = file:read("a")
  file:close()
  if data:sub(1, 4) ~= "RIFF" or data:sub(9, 12) ~= "WAVE" then fail("not a WAVE file: " .. path) end
  local position, channels, bits, samples = 13, nil, nil, nil
  while position + 8 <= #data do
    local id, size = data:sub(position, position + 3), string.unpack("<I4", data, position + 4)
    if id == "fmt " then
      local tag
      tag, channels = string.unpack("<I2I2", data, position + 8)
      bits = string.unpack("<I2", data, position + 22)
      if (tag ~= 3 and tag ~= 0xFFFE) or bits ~= 32 then fail("export is not 32-bit float: " .. path) end
    elseif id == "data" then
      samples = { offset = position + 8, frames = size // (4 * channels) }
      break
    end
    position = position + 8 + size + size % 2
  end
  if not samples then fail("no sample data in " .. path) end
  if to < 0 then to = samples.frames - math.floor(0.05 * sampleRate) end
  if to - from < sampleRate // 2 then fail("export too short: " .. path .. " (" .. samples.frames .. " frames)") end
  local levels = {}
  for channel = 0, channels - 1 do
    local squares = 0.0
    for frame = from, to - 1 do
      local x = string.unpack("<f", data, samples.offset + 4 * (frame * channels + channel))
      squares = squares + x * x
    end
    levels[#levels + 1] = 10 * math.log(squares / (to - from), 10)
  end
  local mean = 0
  for _, level in ipairs(levels) do mean = mean + level / #levels end
  return mean, channels, samples.frames
end

if step == "record" then
  if not create_session(sessionDir, sessionName, sampleRate) then fail("cannot create the session") end

  local found = { LV2 = false, VST3 = false }
  for info in ARDOUR.LuaAPI.list_plugins():iter() do
    if info.type == ARDOUR.PluginType.LV2 and info.unique_id == lv2Uri then found.LV2 = true end
    if info.type == ARDOUR.PluginType.VST3 and info.name == "K307 Quiltane Tape" then
      found.VST3 = true
      result("vst3_vendor", (info.creator:gsub("%s", "_")))
    end
  end
  for _, format in ipairs(formats) do
    result(format .. "_found", found[format] and 1 or 0)
    if not found[format] then fail("Ardour does not list the " .. format .. " plug-in") end
  end

  for _, format in ipairs(formats) do
    local tracks = Session:new_audio_track(2, 2, nil, 1, format, ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true)
    if tracks:size() ~= 1 then fail("cannot add the " .. format .. " track") end
    local track = tracks:front()
    local isLv2 = format == "LV2"
    local plugin = ARDOUR.LuaAPI.new_plugin(Session, isLv2 and lv2Uri or "K307 Quiltane Tape",
                                            isLv2 and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3, "")
    if plugin:isnil() then fail("cannot create the " .. format .. " plug-in") end
    if track:add_processor_by_index(plugin, 0, nil, true) ~= 0 then
      fail("cannot insert the " .. format .. " plug-in")
    end
    track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  end

  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  if not waitFor(function() return Session:actively_recording() end, 30) then
    fail("recording did not start")
  end
  ARDOUR.LuaAPI.usleep(3200000)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  if not waitFor(function() return not Session:transport_rolling() end, 30) then fail("transport did not stop") end
  for _, format in ipairs(formats) do
    local track = trackNamed(format)
    if not waitFor(function() return track:playlist():n_regions() == 1 end, 30) then
      fail("no take on " .. format)
    end
    track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  end
  if Session:save_state("") ~= 0 then fail("cannot save the session") end
  close_session()

elseif step == "default" then
  local takes = sessionDir .. "/interchange/" .. sessionName .. "/audiofiles/"
  for _, format in ipairs(formats) do
    for _, side in ipairs({ "L", "R" }) do
      result(format .. "_take_" .. side, replaceTake(takes .. "Take1_" .. format .. "-1%" .. side .. ".wav"))
    end
  end
  if not load_session(sessionDir, sessionName) then fail("cannot open the session") end
  for _, format in ipairs(formats) do
    local track = trackNamed(format)
    result(format .. "_latency", track:signal_latency())
    bounceAndMeasure(track, format .. "_default")
  end
  for _, format in ipairs(formats) do
    local plugin = pluginOf(trackNamed(format))
    for _, setting in ipairs(settings) do
      local value = format == "LV2" and setting.lv2 or setting.vst3
      controlOf(plugin, format, setting.name, setting.id):set_value(value, PBD.GroupControlDisposition.NoGroup)
    end
  end
  -- The engine keeps running: the new values reach both instances within a few cycles.
  ARDOUR.LuaAPI.usleep(500000)
  if Session:save_state("") ~= 0 then fail("cannot save the session") end
  close_session()

elseif step == "reload" then
  if not load_session(sessionDir, sessionName) then fail("cannot open the saved session") end
  for _, format in ipairs(formats) do
    local plugin = pluginOf(trackNamed(format))
    for _, setting in ipairs(settings) do
      local key = format .. "_control_" .. setting.name:gsub("[^%w]", "_")
      result(key, string.format("%.5f", controlOf(plugin, format, setting.name, setting.id):get_value()))
      result(key .. "_set", string.format("%.5f", format == "LV2" and setting.lv2 or setting.vst3))
    end
  end
  for _, format in ipairs(formats) do
    local track = trackNamed(format)
    result(format .. "_reload_latency", track:signal_latency())
    bounceAndMeasure(track, format .. "_reload")
  end
  close_session()
elseif step == "export" then
  -- The takes hold the test signal (the default step writes the same samples again).
  local takes = sessionDir .. "/interchange/" .. sessionName .. "/audiofiles/"
  local takeLength
  for _, format in ipairs(formats) do
    for _, side in ipairs({ "L", "R" }) do
      takeLength = replaceTake(takes .. "Take1_" .. format .. "-1%" .. side .. ".wav")
    end
  end
  local exportDir = assert(os.getenv("K307_EXPORT_DIR"), "K307_EXPORT_DIR not set")
  local exportPreset = assert(os.getenv("K307_EXPORT_PRESET"), "K307_EXPORT_PRESET not set")
  local buffers = assert(os.getenv("K307_EXPORT_BUFFERS"), "K307_EXPORT_BUFFERS not set")
  local ranges = { { name = "from_onset", start = onset }, { name = "after_silence", start = 0 } }

  if backend:set_buffer_size(tonumber(buffers)) ~= 0 then fail("the backend refuses " .. buffers .. " samples") end
  if not load_session(sessionDir, sessionName) then fail("cannot open the session") end
  result("export_" .. buffers .. "_block_size", Session:get_block_size())
  for _, format in ipairs(formats) do
    for _, other in ipairs(formats) do
      trackNamed(other):mute_control():set_value(other == format and 0 or 1, PBD.GroupControlDisposition.NoGroup)
    end
    -- A mute is applied in the engine's next cycle (a cycle of 8192 samples lasts 170 ms); an export started
    -- before then runs without it to its end, both tracks on the master bus. So wait until each mute reads its
    -- new state, then two cycles more for the gain to settle.
    local mutesApplied = waitFor(function()
      for _, other in ipairs(formats) do
        if trackNamed(other):mute_control():muted() ~= (other ~= format) then return false end
      end
      return true
    end, 10)
    if not mutesApplied then fail("the mutes did not reach the engine") end
    ARDOUR.LuaAPI.usleep(math.floor(2 * 1e6 * tonumber(buffers) / sampleRate) + 20000)
    for _, range in ipairs(ranges) do
      local name = string.format("%s-%s-%s", buffers, format, range.name)
      -- An exporter serves one export (Ardour 7.3's gives an empty file when it runs a second one).
      local export = Session:simple_export()
      export:set_folder(exportDir)
      export:set_name(name)
      export:set_range(range.start, takeLength)
      if not export:set_preset(exportPreset) then fail("no export preset " .. exportPreset) end
      if not export:run_export() then fail("export " .. name .. " failed") end
      -- The steady level: from one second after the sine's first sample to 50 ms before the end.
      local level, channels = measureExport(exportDir .. "/" .. name .. ".wav", onset - range.start + sampleRate, -1)
      local key = string.format("export_%s_%s_%s", buffers, format, range.name)
      result(key .. "_channels", channels)
      result(key .. "_rms_db", string.format("%.4f", level))
    end
  end
  close_session()
else
  fail("unknown step " .. step)
end

results:close()
