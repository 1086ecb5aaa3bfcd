# A rotary device (family 9, chosen by the RG option): x becomes an angle of
# the drum, y runs along it, and moves go out as 15-byte binary records. The
# RG numbers are the device's geometry: a circumference 314.159 mm, then the
# five values of its axis and pen heights (see the device's manual).
header.description = (RG:314.159,1,1,0,10,5)
header.scaleDivisor = 0.01
header.decimals = 0
header.copies = 1
header.mediaWidth = 30000
