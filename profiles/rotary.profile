# A rotary device (family 9, chosen by the RG option): x becomes an angle of
# the drum, y runs along it, and moves go out as 15-byte binary records. The
# RG numbers, in order: the drum's circumference a; b and c, whose product is
# the height the work is scaled to along the drum in data units (40 x 100 =
# 4000, 40 mm: every job is made that tall, keeping its proportions); d, the
# middle of the work along the drum (2000: it starts at the drum's edge); e
# and f, the knife's depth and lift (see the device's manual). With b and c
# both 1 every job would shrink to a dot of 1/100 mm.
header.description = (RG:314.159,40,100,2000,10,5)
header.scaleDivisor = 0.01
header.decimals = 0
header.copies = 1
header.mediaWidth = 30000
