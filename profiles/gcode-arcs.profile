# A G-code device (family 0) such as a knife or drag-knife on a small CNC
# table: G0 for moves, G1 for cuts, millimetres with three decimals; curves go
# out as arcs G2 (clockwise) and G3 (counter-clockwise) with the end point and
# the centre relative to the start (I, J). The knife goes up to Z5 before
# every move and down to Z0 before every cut; set the table's Z zero at the
# cutting depth. (IC:G1Z0,G0Z5,2) lowers it before an arc that starts a cut.
# Feed 600 mm/min (F600): adjust it to your machine and material.
header.description = (BH:G3|G2,9,2)(IC:G1Z0,G0Z5,2)G21 G90 G94 F600\n
header.penUp = G0 Z5\nG0
header.penDown = G1 Z0\nG1
header.beforeX = \x20X
header.separator = \x20Y
header.terminator = \n
header.endOfJob = G0 Z5\nG0 X0 Y0\n
header.scaleDivisor = 1
header.decimals = 3
header.copies = 1
header.mediaWidth = 30000
