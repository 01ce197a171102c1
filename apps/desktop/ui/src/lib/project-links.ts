// The project's public addresses (placeholders until the project has its own).
export const projectWebsite = 'https://corvantile.example/';
