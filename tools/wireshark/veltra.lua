-- Dissector for the Veltra firmware upgrade protocol: raw Ethernet frames with the type
-- field 0x8888 or 0x0000, a 24-byte header and up to 512 data bytes.
--
-- A type of 0x0000 is also an 802.3 length field of zero, which the Ethernet dissector hands
-- to LLC rather than to any type table. So the protocol runs as a post-dissector: it sees
-- every frame whole, starting with the destination address, and decodes those whose type
-- bytes and command code are ours, whatever the Ethernet dissector made of them.
--
-- Load with:  tshark -X lua_script:veltra.lua ...   or copy into Wireshark's plugins folder.

local veltra = Proto("veltra", "Veltra Upgrade Protocol")

local commands = {
  [0] = "IDENTIFY",
  [1] = "START",
  [2] = "WRITE",
  [3] = "RESET",
  [4] = "VERIFY",
}

local f = veltra.fields
f.type = ProtoField.uint16("veltra.type", "Type field", base.HEX)
f.cmd = ProtoField.uint16("veltra.cmd", "Command", base.DEC, commands)
f.seq = ProtoField.uint16("veltra.seq", "Sequence", base.DEC)
f.offset = ProtoField.uint16("veltra.offset", "Offset", base.HEX)
f.segment = ProtoField.uint16("veltra.segment", "Segment", base.HEX)
f.addr = ProtoField.uint32("veltra.addr", "Linear address", base.HEX)
f.len = ProtoField.uint16("veltra.len", "Length", base.DEC)
f.status = ProtoField.uint16("veltra.status", "Status", base.HEX)
f.data = ProtoField.bytes("veltra.data", "Block data")

-- Identity record: hex fields are shown as their bytes in stored order.
local id_fields = {
  {"pidVersion", 0, 2}, {"downloadControl", 2, 2}, {"boardCode", 4, 6}, {"reserved", 10, 14},
  {"idText", 24, 12}, {"hwVersion", 36, 2}, {"productId", 38, 2}, {"productMask", 40, 2},
  {"protocolId", 42, 2}, {"protocolMask", 44, 2}, {"functionId", 46, 2},
  {"functionMask", 48, 2}, {"version", 50, 2},
}
local id_pf = {}
for _, d in ipairs(id_fields) do
  local pf = ProtoField.bytes("veltra.id." .. d[1], d[1])
  id_pf[d[1]] = pf
  f["id_" .. d[1]] = pf
end
f.id_codeSegment = ProtoField.uint16("veltra.id.codeSegment", "codeSegment", base.HEX)
f.id_codeSize = ProtoField.uint16("veltra.id.codeSize", "codeSize", base.DEC)

local HEADER = 24

function veltra.dissector(tvb, pinfo, tree)
  if tvb:len() < HEADER then return end
  local ty = tvb(12, 2):uint()
  if ty ~= 0x8888 and ty ~= 0x0000 then return end
  local cmd = tvb(14, 2):le_uint()
  if commands[cmd] == nil then return end
  local seq = tvb(16, 2):le_uint()
  local off = tvb(18, 2):le_uint()
  local seg = tvb(20, 2):le_uint()
  local len = tvb(22, 2):le_uint()

  pinfo.cols.protocol:set("VELTRA")
  local t = tree:add(veltra, tvb(0, math.min(tvb:len(), HEADER + len)))
  t:add(f.type, tvb(12, 2))
  t:add_le(f.cmd, tvb(14, 2))
  t:add_le(f.seq, tvb(16, 2))
  t:add_le(f.offset, tvb(18, 2))
  t:add_le(f.segment, tvb(20, 2))
  t:add(f.addr, tvb(18, 4), seg * 16 + off):set_generated()
  t:add_le(f.len, tvb(22, 2))

  local info = string.format("%s seq=%d addr=%04X:%04X (0x%X) len=%d", commands[cmd], seq, seg,
                             off, seg * 16 + off, len)
  local avail = tvb:len() - HEADER
  if cmd == 0 and len == 56 and avail >= 56 then
    local r = tvb(HEADER, 56)
    local it = t:add(r, "Identity record")
    for _, d in ipairs(id_fields) do it:add(id_pf[d[1]], r(d[2], d[3])) end
    it:add_le(f.id_codeSegment, r(52, 2))
    it:add_le(f.id_codeSize, r(54, 2))
    info = info .. string.format(" version=%s", tostring(r(50, 2):bytes()))
  else
    -- Acknowledgements carry a 2-byte status; a last block of two bytes looks the same and
    -- is shown both ways.
    if cmd ~= 3 and len == 2 and avail >= 2 then
      t:add_le(f.status, tvb(HEADER, 2))
      info = info .. string.format(" status=%d", tvb(HEADER, 2):le_uint())
    end
    if (cmd == 2 or cmd == 4) and len > 0 and avail >= len then
      t:add(f.data, tvb(HEADER, len))
    end
  end
  if cmd == 3 and avail >= 2 then
    -- The reset acknowledgement carries its status although its length field is 0.
    t:add_le(f.status, tvb(HEADER, 2))
  end
  pinfo.cols.info:set(info)
end

register_postdissector(veltra)
