# A G-code device (family 0) such as a knife or drag-knife on a small CNC
# table: G0 for moves, G1 for cuts, millimetres with three decimals; curves go
# out as arcs G2 (clockwise) and G3 (counter-clockwise) with the end point and
# the centre relative to the start (I, J).
header.description = (BH:G3|G2,9,2)G21 G90
header.penUp = G0
header.penDown = G1
header.beforeX = \x20X
header.separator = \x20Y
header.terminator = \n
header.endOfJob = G0 X0 Y0
header.scaleDivisor = 1
header.decimals = 3
header.copies = 1
header.mediaWidth = 30000
