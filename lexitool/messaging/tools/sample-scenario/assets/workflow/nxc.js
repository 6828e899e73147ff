// The container's page functions: the step page's layout and the Continue button.
function reLayout(url) {}
function EnableContinue(enable) {}
