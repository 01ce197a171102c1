// What this build says about its maker. The values are the project's placeholders; a release build replaces them
// here, in one place, and every screen and menu that names them follows.
export const productName = 'Corvantile Downloader';

export interface ContactDetails {
  website: string;
  email: string;
  // Empty when there is no telephone line: its row is then left out.
  phone: string;
}

export const contact: ContactDetails = {
  website: 'https://corvantile.example/',
  email: 'support@corvantile.example',
  phone: '',
};
