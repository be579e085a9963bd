# Colours and widget positions of the program window, measured from screenshots of the 900x880
# window. Positions are centres of widgets relative to the window origin, with the page scrolled
# to the top unless a name says otherwise.
WINDOW_W=900
WINDOW_H=880

BRAND_BLUE=62,58,148
SUCCESS_GREEN=15,110,55
ERROR_RED=180,40,40
DISABLED_GREY=102,100,105

# Terms window.
TERMS_AGREE=(130 538)
TERMS_DECLINE=(258 538)

# Menu bar.
MENU_GENERATE=(62 20)
MENU_KEYSTORE=(186 20)

# Request page.
CSR_COMMON_NAME=(540 236)
CSR_UNIT=(540 272)
CSR_ORGANIZATION=(540 308)
CSR_IDENTIFIER=(540 344)
CSR_COUNTRY=(300 380)
CSR_PASSWORD=(540 558)
CSR_CONFIRM=(540 594)
CSR_OUTPUT_DIR=(480 630)
CSR_BROWSE=(742 630)
CSR_PREFIX=(410 666)
CSR_GENERATE=(141 711)
# Below the form card: the status line and the result card (when present) start here.
CSR_BELOW_FORM="880x140+0+745"

# Where the wheel scrolls the page: in its left margin, away from the multi-line fields, which
# would scroll themselves instead.
PAGE_SCROLL_X=14
PAGE_SCROLL_Y=500

# Keystore page (no missing-key warning shown).
KS_KEY_PATH=(480 212)
KS_BROWSE=(742 212)
KS_PASSWORD=(540 248)
KS_SIGNED=(440 372)
KS_CHAIN=(440 578)
# With a signed certificate and its two CA certificates in the fields: their three summary lines
# stand between the fields and the button.
KS_CREATE=(121 797)
KS_LOAD=(308 797)
# Between the password row and the "Signed Certificate" label: the missing-key warning.
KS_WARNING_AREA="850x44+20+262"
KS_BELOW_FORM="880x48+0+832"
# Under the signed certificate field: its summary line, then the notes about refused files.
KS_UNDER_SIGNED="850x40+20+451"

# The result cards' buttons, with the page scrolled to the bottom.
CSR_COPY_REQUEST=(77 659)
CSR_OPEN_FOLDER=(172 659)
CSR_COPY_PATH=(257 659)
# Right of the buttons: "Copied." or a failure.
CSR_ACTION_NOTE_AREA="400x30+300+645"
KS_OPEN_FOLDER=(73 659)
KS_COPY_PATH=(158 659)
KS_ACTION_NOTE_AREA="400x30+200+645"
# The default text colour, which the note "Copied." is drawn in.
TEXT_COLOUR=42,44,70

# Under the menu bar: the brand-blue header card of either page (empty while the terms are shown).
PAGE_HEADER_AREA="800x60+40+60"

# Just below the header card: brand blue on the request page (its header is a line taller), the
# form card's fill on the keystore page.
PAGE_KIND_PROBE="8x6+30+158"
FORM_CARD_FILL=238,239,254
