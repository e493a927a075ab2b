// English texts of the sign-in dialog and the e-mail code form.
export const en = {
  login: {
    title: 'Sign in to start capturing',
    google: 'Continue with Google',
    email: 'Continue with Your Email',
    agreePrefix: 'By continuing, you agree to our ',
    terms: 'Terms of Service',
    agreeMiddle: 'and acknowledge our ',
    privacy: 'Privacy Policy',
    back: 'Back',
    emailTitle: 'Welcome! Sign up or sign in with your email',
    emailNote: 'New users will be registered automatically after verification',
    emailPlaceholder: 'Email address',
    codePlaceholder: 'Enter verification code',
    send: 'Send',
    seconds: '{{s}}s',
    signIn: 'Sign In',
    or: 'or',
  },
};
