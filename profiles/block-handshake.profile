# A cutter with the acknowledged block protocol (family 7, chosen by "@S" at
# the start of the description with the family 6 flag): points travel in
# blocks that the device confirms. Steps of 0.025 mm; the number at the start
# of init1b is the protocol's speed.
header.description = @SS1
header.init1b = 20
header.scaleDivisor = 0.025
header.decimals = 0
header.copies = 1
header.family6 = 1
header.mediaWidth = 60000
