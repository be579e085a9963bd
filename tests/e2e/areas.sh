# Areas of the program window that are not controls, where the journeys look for colours: measured
# by hand from screenshots of the 900 x 880 window, as "WxH+X+Y" relative to the window origin,
# with the page scrolled to the top unless a name says otherwise. (Controls and colours come from
# the program itself: the build writes them into its layout file, see tests/e2e/lib.sh.)

# Below the form card: the status line and the result card (when present) start here.
CSR_BELOW_FORM="880x140+0+745"

# Where the wheel scrolls the page: in its left margin, away from the multi-line fields, which
# would scroll themselves instead.
PAGE_SCROLL_X=14
PAGE_SCROLL_Y=500

# Between the password row and the "Signed Certificate" label: the missing-key warning.
KS_WARNING_AREA="850x44+20+262"
KS_BELOW_FORM="880x48+0+832"
# Under the signed certificate field: its summary line, then the notes about refused files.
KS_UNDER_SIGNED="850x40+20+451"

# Right of the result cards' buttons, with the page scrolled to the bottom: "Copied." or a failure.
CSR_ACTION_NOTE_AREA="400x30+300+645"
KS_ACTION_NOTE_AREA="400x30+200+645"

# Under the menu bar: the brand-blue header card of either page (empty while the terms are shown).
PAGE_HEADER_AREA="800x60+40+60"

# Just below the header card: brand blue on the request page (its header is a line taller), the
# form card's fill on the keystore page.
PAGE_KIND_PROBE="8x6+30+158"
