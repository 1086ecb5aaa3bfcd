# A tangential-knife cutter (family 6): every move is a text line with the
# knife's turn in 1/400 of a revolution before the coordinates:
# D;<turn>;<x>;<y>; in steps of 0.05 mm.
header.description = H
header.penUp = U
header.penDown = D
header.beforeX = ;
header.separator = ;
header.terminator = ;
header.scaleDivisor = 0.05
header.decimals = 0
header.copies = 1
header.family6 = 1
header.mediaWidth = 60000
# The knife's speeds in mm/s, for a preview's time estimate only (the
# device does not get them): set them to what your cutter does.
speed.cut = 300
speed.travel = 600
