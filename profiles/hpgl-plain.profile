# A plain HP-GL-like cutter or pen plotter (family 0): text commands such as
# PU120,40; and PD200,40; in steps of 0.025 mm; curves go out as AA arcs
# (centre, angle, chord tolerance 1). An AA arc draws with the pen as it is:
# (IC:PD,PU,2) puts the pen down ("PD;") before an arc that starts a cut.
header.description = (BH:AA,1,2)(IC:PD,PU,2)IN;
header.penUp = PU
header.penDown = PD
header.separator = ,
header.terminator = ;
header.endOfJob = PU0,0;
header.scaleDivisor = 0.025
header.decimals = 0
header.copies = 1
header.mediaWidth = 60000
# The knife's speeds in mm/s, for a preview's time estimate only (the
# device does not get them): set them to what your cutter does.
speed.cut = 300
speed.travel = 600
