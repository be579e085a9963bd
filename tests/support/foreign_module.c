/* A shared object that is not the dialog module: the loader must refuse it by name. */
int kavri_not_the_dialogs(void) {
    return 0;
}
