// Entry point of the page: builds the screen and starts the session client.
document.title = "Vantelo · Server control";
