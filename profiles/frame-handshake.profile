# A cutter with the acknowledged command-frame protocol (family 8, chosen by
# "@H" at the start of the description with the family 6 flag; the fourth
# character 2 gives a long time-out of 6 s). Steps of 0.025 mm; the number at
# the start of init1b is the protocol's speed.
header.description = @HS2
header.init1b = 20
header.scaleDivisor = 0.025
header.decimals = 0
header.copies = 1
header.family6 = 1
header.mediaWidth = 60000
